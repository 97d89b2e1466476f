// What both chart generators write alike: the first three cells of an emoji
// row (its number, the code points with their anchor, the characters).
'use strict';

function rowStart(number, codePoints) {
    const chars = String.fromCodePoint(...codePoints);
    const code = codePoints.map((c) => 'U+' + c.toString(16).toUpperCase().padStart(4, '0')).join(' ');
    const anchor = code.replace(/U\+/g, '').replace(/ /g, '_').toLowerCase();
    const row = `<tr><td class='rchars'>${number}</td>\n`
        + `<td class='code'><a href='#${anchor}' name='${anchor}'>${code}</a></td>\n`
        + `<td class='chars'>${chars}</td>\n`;
    return { chars, anchor, row };
}

module.exports = { rowStart };
