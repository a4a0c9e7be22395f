export function App() {
  return (
    <main className="vl-start">
      <h1>Velmora</h1>
    </main>
  );
}
