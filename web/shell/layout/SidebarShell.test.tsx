import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Link } from '../Link';
import { RouterProvider, useRouter } from '../RouterProvider';
import { NAV_COLLAPSED_KEY, SidebarShell } from './SidebarShell';

function Where() {
  return <p>at {useRouter().path}</p>;
}

function renderShell() {
  return render(
    <RouterProvider initial="/me">
      <SidebarShell
        navLabel="Portal"
        nav={
          <ul>
            <li>
              <Link to="/me/practice">Practice</Link>
            </li>
          </ul>
        }
      >
        <Where />
        <button type="button">in page</button>
      </SidebarShell>
    </RouterProvider>,
  );
}

function mediaWidth(narrow: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: narrow,
    media: query,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  }));
}

describe('sidebar shell', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.unstubAllGlobals());

  it('hides and shows the sidebar on wide windows and remembers the choice', async () => {
    mediaWidth(false);
    localStorage.setItem(NAV_COLLAPSED_KEY, '1');
    const { unmount } = renderShell();
    expect(screen.queryByRole('navigation', { name: 'Portal' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Show sidebar' }));
    expect(screen.getByRole('navigation', { name: 'Portal' })).toBeVisible();
    expect(localStorage.getItem(NAV_COLLAPSED_KEY)).toBe('0');
    await userEvent.click(screen.getByRole('button', { name: 'Hide sidebar' }));
    expect(localStorage.getItem(NAV_COLLAPSED_KEY)).toBe('1');
    unmount();
  });

  it('opens a drawer on narrow windows that holds the focus and closes on Escape or navigation', async () => {
    mediaWidth(true);
    renderShell();
    expect(screen.queryByRole('navigation', { name: 'Portal' })).toBeNull();
    const opener = screen.getByRole('button', { name: 'Open menu' });
    await userEvent.click(opener);
    expect(screen.getByRole('link', { name: 'Practice' })).toHaveFocus();
    expect(screen.getByText('at /me').closest('.vl-main')).toHaveAttribute('inert');
    expect(document.body.style.overflow).toBe('hidden');

    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('navigation', { name: 'Portal' })).toBeNull();
    expect(opener).toHaveFocus();
    expect(document.body.style.overflow).toBe('');

    await userEvent.click(opener);
    await userEvent.click(screen.getByRole('link', { name: 'Practice' }));
    expect(screen.getByText('at /me/practice')).toBeInTheDocument();
    expect(screen.queryByRole('navigation', { name: 'Portal' })).toBeNull();
    expect(screen.getByText('at /me/practice').closest('.vl-main')).not.toHaveAttribute('inert');
  });
});
