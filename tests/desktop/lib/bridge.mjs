// Calls into the page's injected host bridge through WebDriver.

// Resolves {ok: true, value} or {ok: false, reason, type} (type: typeof the rejection; the
// WebDriver client reads a field named "error" as its own failure, hence "reason").
export function invoke(driver, command, args) {
  return driver.executeAsync(
    `const [command, args, done] = arguments;
     if (!window.__VELMORA__) { done({ ok: false, reason: 'no bridge on this page', type: 'missing' }); return; }
     window.__VELMORA__.invoke(command, args === null ? undefined : args).then(
       (value) => done({ ok: true, value }),
       (reason) => done({ ok: false, reason, type: typeof reason }));`,
    [command, args ?? null],
  );
}

// Resolves the value, or throws with the host's rejection text.
export async function call(driver, command, args) {
  const r = await invoke(driver, command, args);
  if (!r.ok) throw new Error(`${command} rejected: ${r.reason}`);
  return r.value;
}
