import assert from "node:assert/strict";
import { test } from "node:test";

import { createBoot, stepText } from "../../ui/boot.js";
import { deferred, fakeBridge, fakeClock, fakeDocument, settle } from "./fakes.mjs";

const WAITING = "Esperando a que responda.";
const STARTING = "No respondía: se ha pedido a launchd que lo arranque.";
const READY = "Listo.";

function page(answer) {
  const document = fakeDocument();
  const bridge = fakeBridge(answer);
  const clock = fakeClock();
  const boot = createBoot({
    document,
    invoke: bridge.invoke,
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
  });
  return { document, bridge, clock, boot, el: (id) => document.el(id) };
}

function status(phase, reason = null, url = "http://localhost:3460") {
  return { phase, url, reason };
}

test("a look shows the waiting view with the step text of each phase", async () => {
  const cases = [
    [status("waiting"), WAITING],
    [status("starting"), STARTING],
    [status("ready"), READY],
    [status("rebooting"), WAITING],
    [status("__proto__"), WAITING],
    [{ url: "x", reason: null }, WAITING],
  ];
  for (const [answer, step] of cases) {
    const { boot, el } = page(() => answer);
    el("wait").hidden = true;
    el("error").hidden = false;
    const phase = await boot.look();
    assert.equal(phase, answer.phase);
    assert.equal(el("wait").hidden, false, `wait shown for ${answer.phase}`);
    assert.equal(el("error").hidden, true, `error hidden for ${answer.phase}`);
    assert.equal(el("step").textContent, step);
  }
  assert.equal(stepText(undefined), WAITING);
});

test("a look in error shows the error view with its reason and address", async () => {
  const cases = [
    [status("error", "El panel no contesta en http://localhost:3460."), "El panel no contesta en http://localhost:3460."],
    [status("error", null), "El panel no responde."],
    [{ phase: "error", url: "http://localhost:3460" }, "El panel no responde."],
  ];
  for (const [answer, reason] of cases) {
    const { boot, el } = page(() => answer);
    assert.equal(await boot.look(), "error");
    assert.equal(el("wait").hidden, true);
    assert.equal(el("error").hidden, false);
    assert.equal(el("reason").textContent, reason);
    assert.equal(el("url").textContent, "http://localhost:3460");
  }
});

test("a refused PANEL_URL shows how to mend it, without launchd or «Reintentar»", async () => {
  const refused = { ...status("error", "PANEL_URL («x») no es válida.", "x"), refused: true };
  const cases = [
    [refused, true],
    [{ ...refused, refused: false }, false],
    [{ ...refused, refused: "true" }, false],
    [status("error", "El panel no responde."), false],
  ];
  for (const [answer, shown] of cases) {
    const { boot, el } = page(() => answer);
    await boot.look();
    assert.equal(el("error").hidden, false);
    assert.equal(el("fix").hidden, !shown, `fix for ${JSON.stringify(answer)}`);
    assert.equal(el("served").hidden, shown, `launchd line for ${JSON.stringify(answer)}`);
    assert.equal(el("retry").hidden, shown, `«Reintentar» for ${JSON.stringify(answer)}`);
  }
  // The view follows the last status read.
  let answer = refused;
  const { boot, el } = page(() => answer);
  await boot.look();
  answer = status("error", "El panel no responde.");
  await boot.look();
  assert.equal(el("retry").hidden, false);
  assert.equal(el("served").hidden, false);
  assert.equal(el("fix").hidden, true);
});

test("the address of an invalid PANEL_URL is shown as it came, spaces included", async () => {
  const { boot, el } = page(() => status("error", "PANEL_URL («x») no es válida.", "  x  "));
  await boot.look();
  assert.equal(el("url").textContent, "  x  ");
});

test("texts with markup are shown literally, never parsed", async () => {
  const reason = '<img src=x onerror="alert(1)"> <b>no</b> &amp;';
  const url = "http://localhost:3460/<script>";
  const { boot, el, document } = page(() => status("error", reason, url));
  await boot.look();
  assert.equal(el("reason").textContent, reason);
  assert.equal(el("url").textContent, url);
  assert.equal(document.markupWrites(), 0);
});

test("ready for more than 5 seconds asks for one retry, then the timer starts over", async () => {
  const { boot, bridge, clock } = page((command) => (command === "retry" ? null : status("ready")));
  const steps = [
    [0, 0], // first ready: the timer starts
    [3000, 0],
    [2000, 0], // exactly 5000 ms: not yet
    [1, 1], // more than 5000 ms: one retry
    [300, 1], // ready again: the timer starts over
    [4999, 1],
    [1, 1],
    [1, 2],
  ];
  for (const [advance, retries] of steps) {
    clock.advance(advance);
    await boot.look();
    await settle();
    assert.equal(bridge.count("retry"), retries, `after advancing ${advance} ms`);
  }
});

test("leaving ready resets the timer", async () => {
  let phase = "ready";
  const { boot, bridge, clock } = page((command) => (command === "retry" ? null : status(phase)));
  await boot.look();
  clock.advance(4000);
  phase = "waiting";
  await boot.look();
  phase = "ready";
  clock.advance(2000);
  await boot.look(); // ready seen anew: 0 ms so far
  clock.advance(4000);
  await boot.look();
  await settle();
  assert.equal(bridge.count("retry"), 0);
});

test("a failing retry from the ready rule is ignored", async () => {
  const { boot, bridge, clock } = page((command) => {
    if (command === "retry") throw new Error("No se puede.");
    return status("ready");
  });
  await boot.look();
  clock.advance(5001);
  assert.equal(await boot.look(), "ready");
  await settle();
  assert.equal(bridge.count("retry"), 1);
});

test("a failing boot_status keeps the view and looks again after 300 ms", async () => {
  let fail = false;
  const { boot, clock, el } = page(() => {
    if (fail) throw new Error("Orden desconocida.");
    return status("error", "Se acabó el tiempo.");
  });
  await boot.keepLooking();
  assert.deepEqual(clock.pending().map((t) => t.delay), [3000]);
  fail = true;
  await clock.fire();
  assert.equal(el("error").hidden, false);
  assert.equal(el("wait").hidden, true);
  assert.equal(el("reason").textContent, "Se acabó el tiempo.");
  assert.deepEqual(clock.pending().map((t) => t.delay), [300]);
});

test("a missing bridge counts as a failing call", async () => {
  const document = fakeDocument();
  const clock = fakeClock();
  const boot = createBoot({
    document,
    invoke: () => {
      throw new TypeError("window.__TRAMIL__ is undefined");
    },
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
  });
  await boot.keepLooking();
  assert.equal(document.el("step").textContent, WAITING);
  assert.deepEqual(clock.pending().map((t) => t.delay), [300]);
});

test("the loop keeps a single timer, looking every 300 ms and every 3 s on error", async () => {
  const phases = ["waiting", "starting", "error", "error", "waiting"];
  let i = 0;
  const { boot, clock, bridge } = page(() => status(phases[i++]));
  await boot.keepLooking();
  const delays = [];
  for (let n = 1; n < phases.length; n++) {
    delays.push(clock.pending()[0].delay);
    await clock.fire();
    assert.equal(clock.pending().length, 1);
  }
  assert.deepEqual(delays, [300, 300, 3000, 3000]);
  assert.equal(bridge.count("boot_status"), phases.length);
});

for (const order of ["old look ends first", "new look ends first"]) {
  test(`«Reintentar» while a look is pending leaves a single loop (${order})`, async () => {
    const looks = [];
    const retried = deferred();
    const { boot, clock, el, bridge } = page((command) => {
      if (command === "retry") return retried.promise;
      if (looks.length === 2) return status("waiting"); // the looks after the two raced ones
      const answer = deferred();
      looks.push(answer);
      return answer.promise;
    });
    el("wait").hidden = true;
    el("error").hidden = false;
    el("step").textContent = STARTING;

    const first = boot.keepLooking();
    await settle();
    assert.equal(looks.length, 1);

    const second = boot.retry();
    // The waiting view shows at once, before the retry answers.
    assert.equal(el("wait").hidden, false);
    assert.equal(el("error").hidden, true);
    assert.equal(el("step").textContent, WAITING);
    assert.equal(bridge.count("retry"), 1);

    retried.resolve(null);
    await settle();
    assert.equal(looks.length, 2);

    const [older, newer] = looks;
    if (order === "old look ends first") {
      older.resolve(status("error", "viejo"));
      await first;
      newer.resolve(status("waiting"));
      await second;
    } else {
      newer.resolve(status("waiting"));
      await second;
      older.resolve(status("error", "viejo"));
      await first;
    }
    assert.equal(clock.pending().length, 1);
    await clock.fire();
    await settle();
    assert.equal(clock.pending().length, 1);
  });
}

test("«Reintentar» whose retry fails still restarts the loop", async () => {
  const { boot, clock, bridge } = page((command) => {
    if (command === "retry") throw new Error("No se puede.");
    return status("error", "x");
  });
  await boot.retry();
  assert.equal(bridge.count("retry"), 1);
  assert.equal(bridge.count("boot_status"), 1);
  assert.deepEqual(clock.pending().map((t) => t.delay), [3000]);
});

test("start wires the button and refuses drag and drop", async () => {
  const { boot, document, el, bridge, clock } = page((command) =>
    command === "retry" ? null : status("error", "x"),
  );
  await boot.start();
  assert.equal(bridge.count("boot_status"), 1);

  for (const type of ["dragover", "drop"]) {
    let prevented = false;
    const dataTransfer = { dropEffect: "copy" };
    await document.dispatch(type, { preventDefault: () => (prevented = true), dataTransfer });
    assert.equal(prevented, true, `${type} default prevented`);
    assert.equal(dataTransfer.dropEffect, type === "dragover" ? "none" : "copy");
  }

  await el("retry").dispatch("click");
  assert.equal(bridge.count("retry"), 1);
  assert.equal(bridge.count("boot_status"), 2);
  assert.equal(clock.pending().length, 1);
});

test("the live region says each new status once, and the error view takes the focus to «Reintentar»", async () => {
  let answer = status("waiting");
  const { boot, el } = page(() => answer);
  const region = el("announce");
  const steps = [
    [status("waiting"), WAITING, 0],
    [status("waiting"), WAITING, 0],
    [status("starting"), STARTING, 0],
    [status("error", "No hay nada escuchando."), "No se puede abrir el panel. No hay nada escuchando.", 1],
    // Later looks on the error view neither repeat it nor take the focus again.
    [status("error", "No hay nada escuchando."), "No se puede abrir el panel. No hay nada escuchando.", 1],
    [status("error", null), "No se puede abrir el panel. El panel no responde.", 1],
    [status("waiting"), WAITING, 1],
    [status("error", "x"), "No se puede abrir el panel. x", 2],
  ];
  let writes = 0;
  let last = "";
  for (const [next, said, focused] of steps) {
    answer = next;
    await boot.look();
    assert.equal(region.textContent, said, `${next.phase} ${next.reason}`);
    if (said !== last) writes += 1;
    last = said;
    assert.equal(region.textContent, said);
    assert.equal(region.textWrites, writes, `written once per change (${said})`);
    assert.equal(el("retry").focusCalls, focused, `focus after ${next.phase} ${next.reason}`);
  }
});

test("a refused PANEL_URL does not move the focus to a hidden «Reintentar»", async () => {
  const { boot, el } = page(() => ({ ...status("error", "PANEL_URL no vale.", "x"), refused: true }));
  await boot.look();
  assert.equal(el("retry").hidden, true);
  assert.equal(el("retry").focusCalls, 0);
  assert.equal(el("announce").textContent, "No se puede abrir el panel. PANEL_URL no vale.");
});

test("Tab and Shift+Tab stay on «Reintentar» while it shows, and do nothing without it", async () => {
  let answer = status("waiting");
  const { boot, document, el } = page(() => answer);
  await boot.start();
  const press = async (event) => {
    let prevented = false;
    await document.dispatch("keydown", { preventDefault: () => (prevented = true), ...event });
    return prevented;
  };
  // The waiting view: no Tab stop at all.
  assert.equal(await press({ key: "Tab" }), true);
  assert.equal(await press({ key: "Unidentified", code: "Tab", shiftKey: true }), true);
  assert.equal(el("retry").focusCalls, 0);

  answer = status("error", "x");
  await boot.look();
  const focused = el("retry").focusCalls;
  for (const [event, prevented, moved] of [
    [{ key: "Tab" }, true, 1],
    [{ key: "Tab", shiftKey: true }, true, 1],
    // Shift+Tab as WebKitGTK reports it: the key unnamed, the physical key Tab.
    [{ key: "Unidentified", code: "Tab", shiftKey: true }, true, 1],
    [{ key: "Unidentified", code: "Tab", shiftKey: true, ctrlKey: true }, false, 0],
    [{ key: "Unidentified", code: "KeyQ" }, false, 0],
    [{ key: "Tab", ctrlKey: true }, false, 0],
    [{ key: "Enter" }, false, 0],
  ]) {
    const before = el("retry").focusCalls;
    assert.equal(await press(event), prevented, JSON.stringify(event));
    assert.equal(el("retry").focusCalls - before, moved, JSON.stringify(event));
  }
  assert.ok(el("retry").focusCalls > focused);

  // A refused PANEL_URL hides «Reintentar»: nothing to land on.
  answer = { ...status("error", "PANEL_URL no vale.", "x"), refused: true };
  await boot.look();
  const before = el("retry").focusCalls;
  assert.equal(await press({ key: "Tab" }), true);
  assert.equal(await press({ key: "Unidentified", code: "Tab", shiftKey: true }), true);
  assert.equal(el("retry").focusCalls, before);
});

test("each change of phase moves the focus to what says it, once", async () => {
  let answer = status("waiting");
  const { boot, el } = page(() => answer);
  // (the phase, the focus calls of the step, of «Reintentar», of the reason, after the look)
  const steps = [
    [status("waiting"), 1, 0, 0],
    [status("waiting"), 1, 0, 0],
    [status("starting"), 2, 0, 0],
    [status("starting"), 2, 0, 0],
    [status("error", "x"), 2, 1, 0],
    [status("error", "y"), 2, 1, 0],
    [status("waiting"), 3, 1, 0],
    [status("ready"), 4, 1, 0],
    [status("mystery"), 5, 1, 0],
    [status("waiting"), 5, 1, 0],
    // A refused PANEL_URL has no «Reintentar»: the reason takes the focus.
    [{ ...status("error", "PANEL_URL no vale.", "x"), refused: true }, 5, 1, 1],
  ];
  for (const [next, step, retry, reason] of steps) {
    answer = next;
    await boot.look();
    const where = `${next.phase} ${next.reason}`;
    assert.equal(el("step").focusCalls, step, `step after ${where}`);
    assert.equal(el("retry").focusCalls, retry, `«Reintentar» after ${where}`);
    assert.equal(el("reason").focusCalls, reason, `reason after ${where}`);
  }
});
