export declare const QUICK: 300;
export declare const SLOW: 3000;
/** Milliseconds until the next look: SLOW on the error view, QUICK for any other phase. */
export declare function nextLook(phase?: string | null): 300 | 3000;
