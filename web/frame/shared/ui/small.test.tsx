import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { BrandLoader } from './BrandLoader';
import { CopyButton } from './CopyButton';
import { LoadErrorCard } from './LoadErrorCard';
import { OrgTile } from './OrgTile';
import { Pager } from './Pager';
import { placeNear } from './position';
import { Table } from './Table';

describe('BrandLoader', () => {
  it('in sync mode carries on from the time since the page started', () => {
    vi.spyOn(performance, 'now').mockReturnValue(1234.4);
    render(<BrandLoader sync />);
    const loader = screen.getByRole('status', { name: 'Loading…' });
    expect(loader.style.getPropertyValue('--vl-bl-t')).toBe('1234ms');
    expect(loader).toHaveClass('vl-bl', 'vl-bl-fill');
  });

  it('stands still with a text block, and takes its own theme and label', () => {
    render(
      <BrandLoader theme="light" label="Starting the engine">
        One moment
      </BrandLoader>,
    );
    const loader = screen.getByRole('status', { name: 'Starting the engine' });
    expect(loader).toHaveClass('vl-bl-still', 'vl-bl-light');
    expect(loader).toHaveTextContent('One moment');
    expect(loader.style.getPropertyValue('--vl-bl-t')).toBe('');
  });
});

describe('pop-up placement', () => {
  const view = { width: 800, height: 600 };
  const anchor = (left: number, top: number) => new DOMRect(left, top, 20, 20);
  it.each([
    ['below when it fits', anchor(100, 100), { top: 128, left: 100, above: false }],
    ['above near the bottom', anchor(100, 520), { top: 412, left: 100, above: true }],
    ['kept 8 px inside on the right', anchor(780, 100), { top: 128, left: 512, above: false }],
    ['kept 8 px inside on the left', anchor(0, 100), { top: 128, left: 8, above: false }],
  ])('%s', (_name, rect, expected) => {
    expect(placeNear(rect, { width: 280, height: 100 }, view)).toEqual(expected);
  });
});

describe('small components', () => {
  it('hides the pager when everything fits on page 1, and counts otherwise', () => {
    const { container, rerender } = render(
      <Pager page={1} pageSize={20} total={20} onPage={() => undefined} />,
    );
    expect(container).toBeEmptyDOMElement();
    rerender(<Pager page={2} pageSize={20} total={45} onPage={() => undefined} />);
    expect(screen.getByRole('navigation')).toHaveTextContent('21–40 of 45');
    expect(screen.getByRole('navigation')).toHaveTextContent('Page 2 of 3');
  });

  it.each([
    [{ status: 404, message: 'No such role' }, 'Not found', 'No such role'],
    [
      { status: 0, message: 'x' },
      "This didn't load",
      "We couldn't reach Velmora. Check your connection and try again.",
    ],
    [{ status: 500, message: 'Database busy' }, "This didn't load", 'Database busy'],
  ])('load error card for %j', (error, title, body) => {
    render(<LoadErrorCard error={error} />);
    expect(screen.getByRole('heading')).toHaveTextContent(title);
    expect(screen.getByRole('alert')).toHaveTextContent(body);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it.each([
    ['Lagos Business School', 'LB'],
    ['acme', 'A'],
    ['', '?'],
  ])('organisation tile for %j shows %j', (name, initials) => {
    const { container } = render(<OrgTile name={name} />);
    expect(container).toHaveTextContent(initials);
  });
});

describe('Table and CopyButton', () => {
  it('stacks the rows while its container is narrower than the minimum width', () => {
    let width = 900;
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => width);
    let resized: () => void = () => undefined;
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(cb: () => void) {
          resized = cb;
        }
        observe() {}
        disconnect() {}
      },
    );
    const { container } = render(
      <Table
        columns={[{ key: 'name', header: 'Name', render: (r: { n: string }) => r.n }]}
        rows={[{ n: 'Ada' }]}
        rowKey={(r) => r.n}
        minWidth={640}
      />,
    );
    const box = container.querySelector('.vl-table-box');
    expect(box).not.toHaveClass('vl-table-stacked');
    width = 500;
    act(() => resized());
    expect(box).toHaveClass('vl-table-stacked');
    expect(screen.getByRole('cell')).toHaveAttribute('data-label', 'Name');
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('falls back to the copy command and shows "Copied" for 1.8 s', async () => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    const exec = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
    render(<CopyButton text="ABCD-EFGH" />);
    await act(async () => screen.getByRole('button', { name: 'Copy' }).click());
    expect(exec).toHaveBeenCalledWith('copy');
    expect(screen.getByRole('button')).toHaveTextContent('Copied');
    act(() => vi.advanceTimersByTime(1800));
    expect(screen.getByRole('button')).toHaveTextContent('Copy');
    vi.useRealTimers();
  });
});
