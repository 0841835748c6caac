// The boot page: asks the native side for the boot status, shows the waiting or the error view,
// offers «Reintentar» and asks for a new attempt when the status has said `ready` for too long.
// It runs by itself when loaded into a page; createBoot() takes its document, command bridge and
// clock as arguments so that it also runs outside a browser.
import { nextLook } from "./pace.js";

// The panel answered but the window is still here: after this long it asks for a new attempt.
export const READY_GRACE = 5000;

const STEPS = {
  waiting: "Esperando a que responda.",
  starting: "No respondía: se ha pedido a launchd que lo arranque.",
  ready: "Listo.",
};

const NO_REASON = "El panel no responde.";
const ERROR_TITLE = "No se puede abrir el panel";

// What the live region says for the error view.
export function errorAnnouncement(reason) {
  return `${ERROR_TITLE}. ${reason}`;
}

// The Tab key, with or without Shift. WebKitGTK names Shift+Tab (the toolkit's ISO_Left_Tab)
// "Unidentified"; the physical key is still Tab.
export function isTab(event) {
  return event.key === "Tab" || (event.key === "Unidentified" && event.code === "Tab");
}

export function stepText(phase) {
  return typeof phase === "string" && Object.hasOwn(STEPS, phase) ? STEPS[phase] : STEPS.waiting;
}

export function createBoot({
  document,
  invoke,
  now = Date.now,
  setTimeout = globalThis.setTimeout,
  clearTimeout = globalThis.clearTimeout,
}) {
  const byId = (id) => document.getElementById(id);
  // Always a promise, also when the bridge is missing or throws at once.
  const call = async (command, args) => invoke(command, args);

  let readySince = 0;
  let timer = null;

  function cancelLook() {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  }

  // The live region is always on the page, outside the views that come and go, so screen readers
  // hear each new status once: it is written only when its text changes.
  function announce(text) {
    const region = byId("announce");
    if (region && region.textContent !== text) {
      region.textContent = text;
    }
  }

  // The phase last shown. The engine tells screen readers nothing of the live region's changes,
  // so each change of phase also moves the focus to what says it: the step text of the waiting
  // view (a focus target, not a Tab stop), or «Reintentar», described by the reason.
  let shownPhase = null;

  function showWaiting(phase) {
    byId("wait").hidden = false;
    byId("error").hidden = true;
    byId("step").textContent = stepText(phase);
    announce(stepText(phase));
    const shown = Object.hasOwn(STEPS, phase) ? phase : "waiting";
    if (shown !== shownPhase) {
      shownPhase = shown;
      byId("step").focus();
    }
  }

  function showError(status) {
    const appearing = byId("error").hidden;
    byId("wait").hidden = true;
    byId("error").hidden = false;
    const reason = status.reason == null ? NO_REASON : String(status.reason);
    byId("reason").textContent = reason;
    announce(errorAnnouncement(reason));
    byId("url").textContent = status.url == null ? "" : String(status.url);
    // A refused PANEL_URL: nothing serves the panel there and no new attempt can change that.
    const refused = status.refused === true;
    byId("served").hidden = refused;
    byId("fix").hidden = !refused;
    byId("retry").hidden = refused;
    // Keyboard users land on the way out when the error view comes up (not at every look).
    if (appearing && !refused) {
      byId("retry").focus();
    } else if (appearing) {
      byId("reason").focus();
    }
    shownPhase = "error";
  }

  async function look() {
    let status;
    try {
      status = await call("boot_status");
    } catch {
      return undefined;
    }
    const phase = status?.phase;
    if (phase !== "ready") {
      readySince = 0;
    } else if (readySince === 0) {
      readySince = now();
    } else if (now() - readySince > READY_GRACE) {
      readySince = 0;
      call("retry").catch(() => {});
    }
    if (phase === "error") {
      showError(status);
    } else {
      showWaiting(phase);
    }
    return phase;
  }

  async function keepLooking() {
    cancelLook();
    let phase;
    try {
      phase = await look();
    } catch {
      phase = undefined;
    }
    // «Reintentar» may have started another loop meanwhile: only the last one keeps a timer.
    cancelLook();
    timer = setTimeout(keepLooking, nextLook(phase));
  }

  async function retry() {
    showWaiting("waiting");
    try {
      await call("retry");
    } catch {
      // The loop below shows whatever the status says now.
    }
    return keepLooking();
  }

  function refuseDrop(event) {
    event.preventDefault();
    if (event.type === "dragover" && event.dataTransfer) {
      event.dataTransfer.dropEffect = "none";
    }
  }

  // Tab and Shift+Tab stay on the page's one Tab stop, «Reintentar» while it shows: past it the
  // focus would go to the web view's own frame, which shows no focus. Without it they do nothing.
  function keepFocus(event) {
    if (!isTab(event) || event.altKey || event.ctrlKey || event.metaKey) {
      return;
    }
    event.preventDefault();
    const button = byId("retry");
    if (!byId("error").hidden && !button.hidden) {
      button.focus();
    }
  }

  function start() {
    byId("retry").addEventListener("click", retry);
    document.addEventListener("keydown", keepFocus);
    document.addEventListener("dragover", refuseDrop);
    document.addEventListener("drop", refuseDrop);
    return keepLooking();
  }

  return { look, keepLooking, retry, refuseDrop, keepFocus, start, pending: () => timer };
}

if (typeof window !== "undefined" && globalThis.document) {
  createBoot({
    document: globalThis.document,
    invoke: (command, args) => window.__TRAMIL__.invoke(command, args),
  }).start();
}
