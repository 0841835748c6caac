// The boot page's files as shipped: structure, texts and the rules that keep it working under
// the page's content security policy (no inline script or style, nothing from outside).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const read = (name) => readFileSync(new URL(`../../ui/${name}`, import.meta.url), "utf8");
const html = read("index.html");

test("the page head", () => {
  assert.match(html, /^<!doctype html>\n<html lang="es">/);
  assert.match(html, /<meta charset="utf-8">/);
  assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1">/);
  assert.match(html, /<title>Tramil<\/title>/);
  assert.match(html, /<link rel="stylesheet" href="boot.css">/);
});

test("the views, in order, with their ids, classes and texts", () => {
  const expected = [
    '<main>',
    '<img class="logo" src="logo.png" srcset="logo@2x.png 2x" alt="" width="64" height="64">',
    '<section id="wait">',
    "<h1>Abriendo el panel…</h1>",
    // The step and the reason take the focus to tell a screen reader (no Tab stops).
    '<p id="step" class="mute" tabindex="-1">Esperando a que responda.</p>',
    '<div class="spin" role="progressbar" aria-label="Cargando"></div>',
    "</section>",
    '<section id="error" hidden>',
    "<h1>No se puede abrir el panel</h1>",
    '<p id="reason" class="reason" tabindex="-1"></p>',
    '<p id="served" class="mute">El panel lo sirve launchd en <code id="url"></code>. Si no ' +
      "arranca, mira <code>data/ui.log</code> en la carpeta del proyecto.</p>",
    '<p id="fix" class="mute" hidden>Corrige <code>PANEL_URL</code> y vuelve a abrir Tramil.</p>',
    '<button id="retry" type="button" aria-describedby="reason">Reintentar</button>',
    "</section>",
    '<p id="announce" class="announce" role="status" aria-live="polite"></p>',
    "</main>",
  ];
  let from = 0;
  for (const piece of expected) {
    const at = html.indexOf(piece, from);
    assert.ok(at >= 0, `missing or out of order: ${piece}`);
    from = at + piece.length;
  }
});

test("the only script is boot.js, a module at the end of the body", () => {
  const scripts = html.match(/<script\b[^>]*>/g);
  assert.deepEqual(scripts, ['<script type="module" src="boot.js">']);
  assert.match(html, /<script type="module" src="boot.js"><\/script>\s*<\/body>/);
});

test("nothing inline and nothing from outside", () => {
  assert.doesNotMatch(html, /<style\b/);
  assert.doesNotMatch(html, /\sstyle=/);
  assert.doesNotMatch(html, /\son[a-z]+=/i);
  assert.doesNotMatch(html, /(src|href)="(https?:|\/\/|data:)/);
  assert.doesNotMatch(read("boot.css"), /@import|url\(/);
});

test("the script sets texts only as plain text and imports its pacing", () => {
  const js = read("boot.js");
  assert.match(js, /^import \{ nextLook \} from "\.\/pace\.js";$/m);
  assert.doesNotMatch(js, /innerHTML|outerHTML|insertAdjacentHTML|document\.write/);
});

test("the style sheet carries the design colours", () => {
  const css = read("boot.css");
  for (const colour of ["#0b0b0e", "#f4f4f6", "#9d9da8", "#34343e", "#ff2d55", "#15151a",
                        "#ff6b6b80", "#ff6b6b12", "#ffb3b3", "#c9c9d2", "#ff4a6d"]) {
    assert.ok(css.includes(colour), colour);
  }
  assert.match(css, /animation: spin 0\.8s linear infinite/);
  assert.match(css, /prefers-reduced-motion: reduce\)\s*\{\s*\.spin \{ animation-duration: 2\.4s; \}/);
});

test("the mark in pixels: 64 × 64 and twice that, PNGs", () => {
  for (const [name, size] of [["logo.png", 64], ["logo@2x.png", 128]]) {
    const png = readFileSync(new URL(`../../ui/${name}`, import.meta.url));
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], name);
    assert.equal(png.toString("latin1", 12, 16), "IHDR", name);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], name);
  }
});

test("the mark: 64 × 64 on a 38 × 38 view box, an accent rounded square", () => {
  const svg = read("logo.svg");
  assert.match(svg, /width="64" height="64" viewBox="0 0 38 38" fill="none"/);
  assert.match(svg, /<rect x="5.5" y="5.5" width="27" height="27" rx="7.5" stroke="#ff2d55" stroke-width="3"\/>/);
  assert.match(svg, /stroke-linecap="round" stroke-linejoin="round"/);
});
