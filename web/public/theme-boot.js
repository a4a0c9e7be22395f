// Runs before the first paint: put the page in its colour theme so it never flashes the
// wrong one. Touches only local storage, one media query and two style properties.
(function () {
  try {
    var pref = window.localStorage.getItem('vl.theme');
    var dark =
      pref === 'dark' || (pref !== 'light' && window.matchMedia('(prefers-color-scheme: dark)').matches);
    var root = document.documentElement;
    root.setAttribute('data-vl-theme', dark ? 'dark' : 'light');
    root.style.background = dark ? '#0f1115' : '#f4f5f7';
  } catch (e) {
    // No storage or no media queries: the application applies the theme when it starts.
  }
})();
