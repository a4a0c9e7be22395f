export function Numbers({ items }: { items: readonly (readonly [string, string])[] }) {
  return (
    <dl className="vl-complete-numbers">
      {items.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
