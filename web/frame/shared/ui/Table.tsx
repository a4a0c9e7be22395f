import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export interface Column<Row> {
  key: string;
  header: string;
  render: (row: Row) => ReactNode;
}

export interface TableProps<Row> {
  columns: ReadonlyArray<Column<Row>>;
  rows: readonly Row[];
  rowKey: (row: Row) => string;
  /** Below this container width the rows stack into cards. */
  minWidth: number;
  caption?: string;
}

/** A table that stacks its rows whenever its container is narrower than its minimum width. */
export function Table<Row>({ columns, rows, rowKey, minWidth, caption }: TableProps<Row>) {
  const box = useRef<HTMLDivElement>(null);
  const [stacked, setStacked] = useState(false);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setStacked(el.clientWidth > 0 && el.clientWidth < minWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [minWidth]);

  return (
    <div ref={box} className={['vl-table-box', stacked && 'vl-table-stacked'].filter(Boolean).join(' ')}>
      <table className="vl-table" style={stacked ? undefined : { minWidth }}>
        {caption && <caption className="vl-sr">{caption}</caption>}
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.key} scope="col">
                {c.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={rowKey(row)}>
              {columns.map((c) => (
                <td key={c.key} data-label={c.header}>
                  {c.render(row)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
