#!/usr/bin/env node
// Writes tests/fixtures/skin-tones/: a small chart pair in the markup of
// Unicode's "Full Emoji List" and "Full Emoji Modifier Sequences" pages, with
// the sample chart's two vendor columns ("Goog", "Twtr") and a few of its
// smallest pictures, reused from cell to cell. The output depends on nothing
// but the sample chart, so running this again gives the same bytes.
//
//   node tools/generate-fixture-charts.js [--sample FILE] [--out-dir DIR]
'use strict';

const fs = require('fs');
const path = require('path');
const { rowStart } = require('./chart-rows');

const VENDORS = ['Goog', 'Twtr'];
// How many of the sample's pictures the fixture cycles through.
const PALETTE_SIZE = 5;
const MISSING = '\u2014';

// [group, subgroup, rows]; a row is [code points, CLDR short name] and, where
// not every vendor cell holds a picture, a list of 'picture' or MISSING.
const LIST_PAGE = [
    ['Smileys & Emotion', 'face-smiling', [['1F600', 'grinning face']]],
    // The chart lists a lone code point without its FE0F.
    ['Smileys & Emotion', 'face-affection', [['263A', 'smiling face']]],
    ['People & Body', 'hand-fingers-open', [['1F44B', 'waving hand']]],
    ['People & Body', 'hand-fingers-partial', [['270C', 'victory hand']]],
    ['Activities', 'event', [['1FA85', 'pi\u00F1ata']]],
    ['Symbols', 'keycap', [['0023 FE0F 20E3', 'keycap: #'], ['002A FE0F 20E3', 'keycap: *']]],
    ['Flags', 'flag', [['1F3F3 FE0F 200D 1F308', 'rainbow flag']]],
    ['Flags', 'country-flag', [['1F1E9 1F1EA', 'flag: Germany'], ['1F1E8 1F1FC', 'flag: Cura\u00E7ao']]],
];

const MODIFIERS_PAGE = [
    ['People & Body', 'hand-fingers-open', [
        // The same anchor as on the list page, with another picture.
        ['1F44B', 'waving hand'],
        ['1F44B 1F3FB', 'waving hand: light skin tone'],
        ['1F44B 1F3FC', 'waving hand: medium-light skin tone'],
        ['1F44B 1F3FF', 'waving hand: dark skin tone', ['picture', MISSING]],
    ]],
    ['People & Body', 'hand-fingers-partial', [['270C 1F3FD', 'victory hand: medium skin tone']]],
    ['People & Body', 'hand-fingers-closed', [['1F44D 1F3FE', 'thumbs up: medium-dark skin tone']]],
    ['People & Body', 'family', [
        ['1F9D1 1F3FB 200D 1F91D 200D 1F9D1 1F3FF',
            'people holding hands: light skin tone, dark skin tone'],
    ]],
];

function parseArgs(argv) {
    const root = path.join(__dirname, '..');
    const args = {
        sample: path.join(root, 'samples', 'full-emoji-list.html'),
        outDir: path.join(root, 'tests', 'fixtures', 'skin-tones'),
    };
    for (let i = 0; i < argv.length; i += 2) {
        if (argv[i] === '--sample') args.sample = argv[i + 1];
        else if (argv[i] === '--out-dir') args.outDir = argv[i + 1];
        else throw new Error(`unknown argument ${argv[i]}`);
    }
    return args;
}

// The sample's smallest pictures (Base64 text), smallest first; ties are
// broken by the text itself so that the choice never depends on file order.
function palette(sampleFile) {
    const html = fs.readFileSync(sampleFile, 'utf8');
    const pictures = [...new Set([...html.matchAll(/src='data:image\/png;base64,([A-Za-z0-9+/=]+)'/g)]
        .map((m) => m[1]))];
    pictures.sort((a, b) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0));
    if (pictures.length < PALETTE_SIZE)
        throw new Error(`${sampleFile} has fewer than ${PALETTE_SIZE} pictures`);
    return pictures.slice(0, PALETTE_SIZE);
}

function escapeHtml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// A section link: the anchor is the lower-cased text with underscores for spaces.
function doubleLink(text) {
    const shown = escapeHtml(text);
    const anchor = shown.replace(/ /g, '_').toLowerCase();
    return `<a href='#${anchor}' name='${anchor}'>${shown}</a>`;
}

function headerRow() {
    const link = (target, text) => `<a target='text' href='../format.html#col-${target}'>${text}</a>`;
    return "<tr><th class='rchars'>" + link('num', '\u2116') + '</th>\n'
        + "<th class='rchars'>" + link('code', 'Code') + '</th>\n'
        + "<th class='cchars'>" + link('browser', 'Browser') + '</th>'
        + VENDORS.map((v) => "<th class='cchars'>" + link('vendor', v) + '</th>\n').join('')
        + '<th>' + link('name', 'CLDR Short Name') + '</th>\n</tr>\n';
}

// Writes one page; `next` hands out the palette's pictures in turn.
function writePage(file, title, sections, next) {
    const columns = VENDORS.length + 3 + 1;
    const parts = [];
    parts.push('<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" '
        + '"http://www.w3.org/TR/html4/loose.dtd">\n<html>\n<head>\n'
        + "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>\n"
        + "<link rel='stylesheet' type='text/css' href='emoji-list.css'>\n"
        + `<title>${title}, v16.0 (test fixture)</title>\n`
        + '</head>\n<body>\n<!-- A test fixture, made by tools/generate-fixture-charts.js -->\n'
        + `<div class='main'>\n<h1>${title} (test fixture)</h1>\n<table border='1'>\n`);
    const cells = new Map();
    let group = null;
    let number = 0;
    let alt = false;
    for (const [sectionGroup, subgroup, rows] of sections) {
        if (sectionGroup !== group) {
            group = sectionGroup;
            parts.push(`<tr><th colspan='${columns}' class='bighead'>${doubleLink(group)}</th></tr>\n`);
        }
        parts.push(`<tr><th colspan='${columns}' class='mediumhead'>${doubleLink(subgroup)}</th></tr>\n`);
        parts.push(headerRow());
        for (const [codes, name, kinds] of rows) {
            number += 1;
            const first = rowStart(number, codes.split(' ').map((c) => parseInt(c, 16)));
            const { chars, anchor } = first;
            let row = first.row;
            const pictures = [];
            for (const kind of kinds || VENDORS.map(() => 'picture')) {
                alt = !alt;
                const cls = alt ? 'andr alt' : 'andr';
                if (kind === MISSING) {
                    row += `<td class='${cls} miss'>${MISSING}</td>\n`;
                    pictures.push(null);
                } else {
                    const picture = next();
                    row += `<td class='${cls}'><img alt='${chars}' class='imga' `
                        + `src='data:image/png;base64,${picture}'></td>\n`;
                    pictures.push(picture);
                }
            }
            cells.set(anchor, pictures);
            row += `<td class='name'>${escapeHtml(name)}</td>\n</tr>\n`;
            parts.push(row);
        }
    }
    parts.push('</table>\n</div>\n</body></html>\n');
    fs.writeFileSync(file, parts.join(''));
    console.log(`${file}: ${number} emoji rows`);
    return cells;
}

function main() {
    const args = parseArgs(process.argv.slice(2));
    const pictures = palette(args.sample);
    let turn = 0;
    const next = () => pictures[turn++ % pictures.length];
    fs.mkdirSync(args.outDir, { recursive: true });
    const list = writePage(path.join(args.outDir, 'full-emoji-list.html'), 'Full Emoji List',
        LIST_PAGE, next);
    const modifiers = writePage(path.join(args.outDir, 'full-emoji-modifiers.html'),
        'Full Emoji Modifier Sequences', MODIFIERS_PAGE, next);
    // The shared anchor must show different pictures, or a test could not
    // tell which page's picture a pack kept.
    for (const [anchor, cells] of modifiers) {
        if (list.has(anchor) && list.get(anchor).some((p, i) => p !== null && p === cells[i]))
            throw new Error(`${anchor} has the same picture on both pages`);
    }
}

main();
