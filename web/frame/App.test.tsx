import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';

function reply(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('App', () => {
  beforeEach(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('shows the offline view when the service is unreachable, and retries into a signed-out start', async () => {
    let up = false;
    const fetch = vi.fn(async (input: RequestInfo | URL) => {
      if (!up) throw new TypeError('Failed to fetch');
      const url = String(input);
      if (url.endsWith('/v1/client-config')) return reply(200, { desktop: { latestVersion: '1.0.1' } });
      return reply(404, {});
    });
    vi.stubGlobal('fetch', fetch);
    render(<App />);

    expect(await screen.findByRole('heading', { level: 1, name: "Can't reach Velmora" })).toBeInTheDocument();
    up = true;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(
      await screen.findByRole('heading', { level: 1, name: 'Your interview, on your time.' }),
    ).toBeInTheDocument();
    expect(
      fetch.mock.calls.filter(([u]) => String(u).endsWith('/v1/client-config')).length,
    ).toBeGreaterThanOrEqual(2);
  });

  it('opens the App preferences page from the welcome page and comes back', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => reply(200, {})),
    );
    render(<App />);
    await userEvent.click(await screen.findByRole('button', { name: 'Preferences' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'App preferences' })).toBeInTheDocument();
    const tabs = screen.getByRole('tablist', { name: 'App preferences' });
    expect(within(tabs).getByRole('tab', { selected: true })).toHaveTextContent('Audio and video');
    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(
      await screen.findByRole('heading', { level: 1, name: 'Your interview, on your time.' }),
    ).toBeInTheDocument();
  });
});
