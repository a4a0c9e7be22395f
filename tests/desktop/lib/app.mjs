// States of the app's own page that several desktop tests wait for.

// The boot screen has given way to the application, which by then has also asked the host
// once for the link that started it.
export function waitForApp(driver) {
  return driver.waitFor(
    () =>
      driver.execute(
        'return document.getElementById("root")?.childElementCount > 0 && !document.querySelector(".vl-bl-fill")',
      ),
    { what: 'the application to render', timeout: 30_000 },
  );
}
