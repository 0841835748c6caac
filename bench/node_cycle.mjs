// The same cycle's work in Node, for a side-by-side figure: JSON.parse, the tray counts, the
// upload snapshot, the comparison with the previous one and the merge.
// Usage: node node_cycle.mjs first.json second.json [rounds]
import { readFileSync } from "node:fs";

const WORDS = { uploading: 0, queued: 1, scheduled: 1, failed: 2, misposted: 2 };
const SUCCESS = new Set(["sent", "draft", "scheduled", "published"]);
const BEFORE_SUCCESS = new Set(["none", "queued", "uploading", "failed"]);

function cycle(text, reference) {
  const state = JSON.parse(text);
  const counts = [0, 0, 0];
  const fresh = new Map();
  for (const channel of state.library ?? []) {
    if (!channel) continue;
    for (const video of channel.videos ?? []) {
      if (!video) continue;
      const title = video.meta?.title;
      const name = title && title.trim() ? title : video.slug ?? "";
      const keys = Object.keys(video.status ?? {}).sort();
      for (const network of keys) {
        const entry = video.status[network];
        if (!entry) continue;
        const group = WORDS[entry.state];
        if (group !== undefined) counts[group]++;
        if (!video.file || !entry.state) continue;
        fresh.set(video.file + "\u0000" + network, {
          state: entry.state, name, error: entry.error ?? null,
          seen: entry.seen ?? false, manual: entry.manual ?? false,
        });
      }
    }
  }
  const line = `En cola: ${counts[0]} · Programados: ${counts[1]} · Fallidos: ${counts[2]}`;
  let notices = 0;
  if (reference) {
    for (const key of [...fresh.keys()].sort()) {
      const now = fresh.get(key), before = reference.get(key);
      if (!before || before.state === now.state) continue;
      if (now.state === "failed" || now.state === "misposted") {
        if (before.state !== "failed" && before.state !== "misposted") notices++;
      } else if (SUCCESS.has(now.state) && BEFORE_SUCCESS.has(before.state) && !now.seen && !now.manual) {
        notices++;
      }
    }
    for (const [key, view] of fresh) reference.set(key, view);
  }
  return { line, notices, reference: reference ?? fresh };
}

const [first, second, roundsText] = process.argv.slice(2);
const texts = [readFileSync(first, "utf8"), readFileSync(second, "utf8")];
const rounds = Number(roundsText ?? 10);
let reference = cycle(texts[0], null).reference;
for (let i = 0; i < 3; i++) reference = cycle(texts[(i + 1) % 2], reference).reference; // warm-up
const start = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) reference = cycle(texts[(i + 1) % 2], reference).reference;
const seconds = Number(process.hrtime.bigint() - start) / 1e9 / rounds;
const bytes = (Buffer.byteLength(texts[0]) + Buffer.byteLength(texts[1])) / 2;
console.log(`${(bytes / 1e6).toFixed(2)} MB: ${(seconds * 1e3).toFixed(1)} ms per cycle, ` +
            `${(bytes / seconds / 1048576).toFixed(1)} MiB/s`);
