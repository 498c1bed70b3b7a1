// Reads a Trace Event Format file with the Chrome DevTools trace engine (an
// independent reader: the one the browser's performance panel uses) and
// prints what it made of it, one item a line:
//   process PID NAME
//   thread PID TID NAME
//   slice PID TID TS DUR NAME
//   instant PID TID TS NAME
import {analyzeTrace} from '@paulirish/trace_engine/analyze-trace.mjs';

const {parsedTrace} = await analyzeTrace(process.argv[2]);
const meta = parsedTrace.data.Meta;
for (const [pid, e] of meta.processNames) console.log(`process ${pid} ${e.args.name}`);
for (const [pid, p] of parsedTrace.data.Renderer.processes) {
  for (const [tid, t] of p.threads) {
    console.log(`thread ${pid} ${tid} ${t.name}`);
    for (const e of t.entries) console.log(`slice ${pid} ${tid} ${e.ts} ${e.dur} ${e.name}`);
  }
}
for (const e of parsedTrace.traceEvents)
  if (e.ph === 'i' || e.ph === 'I') console.log(`instant ${e.pid} ${e.tid} ${e.ts} ${e.name}`);
