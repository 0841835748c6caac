import assert from "node:assert/strict";
import { test } from "node:test";

import { QUICK, SLOW, nextLook } from "../../ui/pace.js";

test("the pacing constants", () => {
  assert.equal(QUICK, 300);
  assert.equal(SLOW, 3000);
});

test("nextLook is slow only on the error view", () => {
  const cases = [
    ["error", 3000],
    ["waiting", 300],
    ["starting", 300],
    ["ready", 300],
    ["ERROR", 300],
    ["", 300],
    ["toString", 300],
    [null, 300],
    [undefined, 300],
  ];
  for (const [phase, expected] of cases) {
    assert.equal(nextLook(phase), expected, `phase ${String(phase)}`);
  }
  assert.equal(nextLook(), 300);
});
