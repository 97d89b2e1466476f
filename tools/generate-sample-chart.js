#!/usr/bin/env node
// Writes samples/full-emoji-list.html: a small emoji chart in the markup of
// Unicode's "Full Emoji List" page, with real 64 px pictures from the npm
// packages emoji-datasource-google (Noto Emoji) and emoji-datasource-twitter
// (Twemoji). See samples/README.md for their licences.
//
//   node tools/generate-sample-chart.js [--npm-root DIR] [--out FILE]
//
// Without --npm-root the two packages are installed into a temporary folder.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { rowStart } = require('./chart-rows');

const PACKAGE_VERSION = '16.0.0';
const VENDORS = [
    { package: 'google', title: 'Goog' },
    { package: 'twitter', title: 'Twtr' },
];

// emoji.json "unified" values, in chart order. Chosen for: plain emoji inside
// and outside the BMP, singletons charted without their FE0F, ZWJ sequences,
// skin tones, keycaps, regional-indicator flags and a tag sequence.
const ROWS = [
    '1F600', '1F603', '1F604', '1F601', '1F606', '1F605', '1F923', '1F602', '1F642',
    '1F970', '1F60D', '1F618', '263A-FE0F', '1F914', '2639-FE0F',
    '2764-FE0F', '2764-FE0F-200D-1F525', '1F494',
    '1F44B', '1F44B-1F3FB', '1F44B-1F3FC', '1F44B-1F3FD', '1F44B-1F3FE', '1F44B-1F3FF',
    '270B', '270B-1F3FB', '270C-FE0F', '270C-1F3FD', '1F44D', '1F44D-1F3FE',
    '1F468-200D-1F469-200D-1F466', '1F9D1-200D-1F4BB', '1F469-1F3FD-200D-1F680',
    '1F355', '2615',
    '2600-FE0F', '2B50', '26A1', '2744-FE0F', '1F308',
    '00A9-FE0F', '2122-FE0F', '0023-FE0F-20E3', '0031-FE0F-20E3',
    '1F3C1', '1F3F3-FE0F-200D-1F308',
    '1F1E9-1F1EA', '1F1E6-1F1F9', '1F1E8-1F1ED',
    '1F3F4-E0067-E0062-E0073-E0063-E0074-E007F',
];

const SKIN_TONES = {
    '1F3FB': 'light skin tone',
    '1F3FC': 'medium-light skin tone',
    '1F3FD': 'medium skin tone',
    '1F3FE': 'medium-dark skin tone',
    '1F3FF': 'dark skin tone',
};

function parseArgs(argv) {
    const args = { npmRoot: null, out: path.join(__dirname, '..', 'samples', 'full-emoji-list.html') };
    for (let i = 0; i < argv.length; i += 2) {
        if (argv[i] === '--npm-root') args.npmRoot = argv[i + 1];
        else if (argv[i] === '--out') args.out = argv[i + 1];
        else throw new Error(`unknown argument ${argv[i]}`);
    }
    return args;
}

function installPackages() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pictorel-sample-'));
    const packages = VENDORS.map((v) => `emoji-datasource-${v.package}@${PACKAGE_VERSION}`);
    execFileSync('npm', ['install', '--prefix', dir, '--no-save', '--no-audit', '--no-fund', ...packages],
        { stdio: 'inherit' });
    return path.join(dir, 'node_modules');
}

function escapeHtml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// A section or code link: the anchor is the lower-cased text with underscores for spaces.
function doubleLink(text, shown) {
    const anchor = text.replace(/ /g, '_').toLowerCase();
    return `<a href='#${anchor}' name='${anchor}'>${shown}</a>`;
}

// The chart lists a lone code point without its FE0F.
function chartCodePoints(unified) {
    const cps = unified.split('-').map((x) => parseInt(x, 16));
    return cps.length === 2 && cps[1] === 0xfe0f ? cps.slice(0, 1) : cps;
}

function indexEmoji(npmRoot) {
    const file = path.join(npmRoot, `emoji-datasource-${VENDORS[0].package}`, 'emoji.json');
    const byUnified = new Map();
    for (const entry of JSON.parse(fs.readFileSync(file, 'utf8'))) {
        byUnified.set(entry.unified, { entry, base: entry, tone: null });
        for (const [tone, variant] of Object.entries(entry.skin_variations || {}))
            byUnified.set(variant.unified, { entry: variant, base: entry, tone });
    }
    return byUnified;
}

function shortName({ base, tone }) {
    let name = base.name;
    if (base.subcategory.endsWith('-flag') && name.endsWith(' Flag'))
        name = 'flag: ' + name.slice(0, -' Flag'.length);
    else
        name = name.toLowerCase();
    if (tone)
        name += ': ' + tone.split('-').map((t) => SKIN_TONES[t]).join(', ');
    return name;
}

function headerRow() {
    const link = (target, text) => `<a target='text' href='../format.html#col-${target}'>${text}</a>`;
    return "<tr><th class='rchars'>" + link('num', '№') + '</th>\n'
        + "<th class='rchars'>" + link('code', 'Code') + '</th>\n'
        + "<th class='cchars'>" + link('browser', 'Browser') + '</th>'
        + VENDORS.map((v) => "<th class='cchars'>" + link('vendor', v.title) + '</th>\n').join('')
        + '<th>' + link('name', 'CLDR Short Name') + '</th>\n</tr>';
}

function pictureCell(npmRoot, vendor, image, chars, alt) {
    const file = path.join(npmRoot, `emoji-datasource-${vendor.package}`, 'img', vendor.package, '64', image);
    const data = fs.readFileSync(file).toString('base64');
    const cls = alt ? 'andr alt' : 'andr';
    return `<td class='${cls}'><img alt='${chars}' class='imga' src='data:image/png;base64,${data}'></td>\n`;
}

function writeChart(npmRoot, out) {
    const emoji = indexEmoji(npmRoot);
    const columns = VENDORS.length + 3 + 1;
    const parts = [];
    parts.push("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
        + "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n<head>\n"
        + "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>\n"
        + "<link rel='stylesheet' type='text/css' href='emoji-list.css'>\n"
        + `<title>Full Emoji List, v${PACKAGE_VERSION.replace(/\.0$/, '')} (sample)</title>\n`
        + "</head>\n<body>\n<!-- A small sample of the chart, made by tools/generate-sample-chart.js -->\n"
        + "<div class='main'>\n<h1>Full Emoji List (sample)</h1>\n"
        + "<p>Pictures: Noto Emoji (Apache License 2.0) and Twemoji (CC BY 4.0); see README.md.</p>\n"
        + "<table border='1'>\n");
    const header = headerRow();
    let category = null;
    let subcategory = null;
    let number = 0;
    let alt = false;
    for (const unified of ROWS) {
        const found = emoji.get(unified);
        if (!found)
            throw new Error(`${unified} is not in emoji.json`);
        if (found.base.category !== category) {
            category = found.base.category;
            const text = escapeHtml(category);
            parts.push(`<tr><th colspan='${columns}' class='bighead'>${doubleLink(text, text)}</th></tr>\n`);
        }
        if (found.base.subcategory !== subcategory) {
            subcategory = found.base.subcategory;
            const text = escapeHtml(subcategory);
            parts.push(`<tr><th colspan='${columns}' class='mediumhead'>${doubleLink(text, text)}</th></tr>\n`);
            parts.push(header + '\n');
        }
        number += 1;
        const first = rowStart(number, chartCodePoints(unified));
        const chars = first.chars;
        let row = first.row;
        for (const vendor of VENDORS) {
            alt = !alt;
            row += pictureCell(npmRoot, vendor, found.entry.image, chars, alt);
        }
        row += `<td class='name'>${escapeHtml(shortName(found))}</td>\n</tr>\n`;
        parts.push(row);
    }
    parts.push("</table>\n</div>\n</body></html>\n");
    fs.writeFileSync(out, parts.join(''));
    const ucs2 = ROWS.filter((u) => chartCodePoints(u).every((c) => c <= 0xffff)).length;
    console.log(`${out}: ${number} emoji rows, ${ucs2} of them in UCS-2, columns ${VENDORS.map((v) => v.title).join(', ')}`);
}

const args = parseArgs(process.argv.slice(2));
writeChart(args.npmRoot || installPackages(), args.out);
