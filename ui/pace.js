// How often the boot page asks for the boot status: quickly while the panel is being opened,
// slowly on the error view.
export const QUICK = 300;
export const SLOW = 3000;

export function nextLook(phase) {
  return phase === "error" ? SLOW : QUICK;
}
