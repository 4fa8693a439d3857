// Scores an IGC file with the igc-xc-score package under XContest's rules
// (hp=true, every fix, no trim) and prints one line: the time it took and
// the best points over all types and the type that gave them; with
// --types also the best of each triangle type alone (much slower: alone, a
// type cannot lean on the others' results). Run with NODE_PATH at the packages' folder; used by
// bench-score-triangles as a comparison.
'use strict';
const fs = require('fs');
const IGCParser = require('igc-parser');
const { scoringRules, solver } = require('igc-xc-score');

const flight = IGCParser.parse(fs.readFileSync(process.argv[2], 'utf8'), { lenient: true });
const options = { hp: true, trim: false, noflight: true };
const solve = (rules) => {
  const t0 = process.hrtime.bigint();
  const it = solver(flight, rules, options);
  let s = it.next();
  while (!s.done) s = it.next();
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, result: s.value };
};
const parts = [];
let total = 0;
for (const rule of process.argv.includes('--types') ? scoringRules.XContest : []) {
  if (!/triangle/i.test(rule.name)) continue;
  const { ms, result } = solve([rule]);
  total += ms;
  parts.push(`${rule.name} ${result.score.toFixed(2)}${result.optimal ? '' : ' (not optimal)'}`);
}
const all = solve(scoringRules.XContest);
let line = `${all.ms.toFixed(0)} ms, ${all.result.score.toFixed(2)} (${all.result.opt.scoring.name})`;
if (parts.length) line += `; triangles alone ${total.toFixed(0)} ms: ${parts.join(', ')}`;
process.stdout.write(line + '\n');
