// Small stand-ins for what the boot page gets from the browser: a document with the page's
// elements, a command bridge with scripted answers, and a clock with timers that run on demand.

// An element that keeps its text as plain text, the way textContent does, and remembers any
// attempt to set markup.
class FakeElement {
  constructor(id, hidden) {
    this.id = id;
    this.hidden = hidden;
    this.markupWrites = 0;
    this.listeners = new Map();
    this._text = "";
    this.focusCalls = 0;
    this.textWrites = 0;
  }
  focus() {
    this.focusCalls += 1;
  }
  get textContent() {
    return this._text;
  }
  set textContent(value) {
    this._text = value == null ? "" : String(value);
    this.textWrites += 1;
  }
  set innerHTML(_value) {
    this.markupWrites += 1;
  }
  set outerHTML(_value) {
    this.markupWrites += 1;
  }
  insertAdjacentHTML() {
    this.markupWrites += 1;
  }
  addEventListener(type, fn) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(fn);
  }
  dispatch(type, event = {}) {
    return Promise.all((this.listeners.get(type) ?? []).map((fn) => fn({ type, ...event })));
  }
}

export function fakeDocument() {
  const elements = new Map(
    [
      ["wait", false],
      ["step", false],
      ["error", true],
      ["reason", false],
      ["url", false],
      ["served", false],
      ["fix", true],
      ["retry", false],
      ["announce", false],
    ].map(([id, hidden]) => [id, new FakeElement(id, hidden)]),
  );
  elements.get("step").textContent = "Esperando a que responda.";
  const doc = new FakeElement("document", false);
  doc.getElementById = (id) => elements.get(id) ?? null;
  doc.el = (id) => elements.get(id);
  doc.markupWrites = () => [...elements.values()].reduce((n, e) => n + e.markupWrites, 0);
  return doc;
}

// A promise whose outcome the test decides.
export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// The command bridge: `answer(command, args)` gives each call's result (a value, a promise, or a
// thrown error for a rejection); every call is recorded.
export function fakeBridge(answer) {
  const calls = [];
  const invoke = (command, args) => {
    calls.push(command);
    try {
      return Promise.resolve(answer(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  return { invoke, calls, count: (command) => calls.filter((c) => c === command).length };
}

// A manual clock: timers run only when the test fires them.
export function fakeClock(start = 1000) {
  let current = start;
  let nextId = 1;
  const timers = new Map();
  return {
    now: () => current,
    advance(ms) {
      current += ms;
    },
    setTimeout: (fn, delay) => {
      const id = nextId++;
      timers.set(id, { fn, delay });
      return id;
    },
    clearTimeout: (id) => {
      timers.delete(id);
    },
    pending: () => [...timers.values()],
    // Runs the only pending timer after advancing the clock by its delay.
    async fire() {
      if (timers.size !== 1) throw new Error(`expected one pending timer, found ${timers.size}`);
      const [[id, { fn, delay }]] = timers;
      timers.delete(id);
      current += delay;
      await fn();
    },
  };
}

// Lets every promise callback that is already queued run.
export async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
