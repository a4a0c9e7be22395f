// The start page's only module: it stays tiny so the static loader keeps moving while the
// application module and its stylesheet load.
const root = document.getElementById('root');
if (root) {
  void import('./start').then((m) => m.mount(root));
}
