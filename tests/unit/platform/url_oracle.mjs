// Parses URL test cases with Node's built-in URL: `node url_oracle.mjs in.json out.json`.
// in.json: [{"input": hex, "base": hex or null}], the bytes read as UTF-8 with replacement.
// out.json: one entry per case, {"failure": true} or the fields of the parsed URL.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [inPath, outPath] = process.argv.slice(2);
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const text = (hex) => decoder.decode(Buffer.from(hex, 'hex'));

const results = JSON.parse(readFileSync(inPath, 'utf8')).map(({ input, base }) => {
  try {
    const url = base === null ? new URL(text(input)) : new URL(text(input), text(base));
    const { href, origin, protocol, username, password, host, hostname, port, pathname, search,
            hash } = url;
    return { href, origin, protocol, username, password, host, hostname, port, pathname, search,
             hash };
  } catch {
    return { failure: true };
  }
});
writeFileSync(outPath + '.part', JSON.stringify(results));
renameSync(outPath + '.part', outPath);
