// The XContest score of IGC files by igc-xc-score, run as a black box: every
// fix of the log (no trimming to launch and landing), Vincenty distances
// (hp), invalid fixes dropped as the contests do. One line a file:
//   <file> <score> <milliseconds>
//
//   node tools/xc-score-oracle.mjs [--modules DIR] FILE.igc ...
//
// DIR holds igc-xc-score and igc-parser (default: .cache/igc-oracles/node_modules).

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
let modules = path.resolve(here, '../.cache/igc-oracles/node_modules');
const files = [];
const args = process.argv.slice(2);
for (let k = 0; k < args.length; ++k) {
    if (args[k] === '--modules') modules = path.resolve(args[++k]);
    else files.push(args[k]);
}

const load = async (name) => {
    const dir = path.join(modules, name);
    const pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
    const entry = pkg.module ?? pkg.main ?? 'index.js';
    return import(pathToFileURL(path.join(dir, entry)).href);
};

const parser = (await load('igc-parser')).default;
const { solver, scoringRules } = await load('igc-xc-score');

let failed = false;
for (const file of files) {
    try {
        const flight = parser.parse(fs.readFileSync(file, 'utf8'), { lenient: true });
        const t0 = process.hrtime.bigint();
        const it = solver(flight, scoringRules.XContest, { hp: true, trim: false });
        let step = it.next();
        while (!step.done) step = it.next();
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        const result = step.value;
        if (!result.optimal) throw new Error('no optimal result');
        console.log(`${path.basename(file)} ${result.score.toFixed(2)} ${ms.toFixed(0)}`);
    } catch (e) {
        console.error(`${file}: ${e.message}`);
        failed = true;
    }
}
process.exitCode = failed ? 1 : 0;
