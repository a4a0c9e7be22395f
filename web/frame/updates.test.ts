import { describe, expect, it, vi } from 'vitest';
import { createBrowserBridge, type HostBridge } from '../host/bridge';
import { checkUpdates } from './updates';

function desktop(version = '1.0.1'): HostBridge {
  return {
    ...createBrowserBridge(),
    kind: 'desktop',
    info: async () => ({ version, platform: 'linux', site: 'https://site.test', packaged: true }),
    openExternal: vi.fn(async () => undefined),
  };
}

function deps(latest: string | null | 'network', bridge = desktop()) {
  const alert = vi.fn(async () => undefined);
  const confirm = vi.fn(async () => true);
  const fetch = vi.fn(async () => {
    if (latest === 'network') throw new TypeError('offline');
    return new Response(JSON.stringify(latest === null ? {} : { desktop: { latestVersion: latest } }));
  });
  return {
    bridge,
    alert,
    confirm,
    fetch: fetch as unknown as typeof globalThis.fetch,
    base: 'https://api.test',
  };
}

describe('update check', () => {
  it.each([
    ['newer, automatic', '1.1.0', false, 'Update available', null],
    ['newer, asked', '1.0.2', true, 'Update available', null],
    ['same, automatic', '1.0.1', false, null, null],
    ['same, asked', '1.0.1', true, null, "You're up to date"],
    ['failed, automatic', 'network' as const, false, null, null],
    ['failed, asked', 'network' as const, true, null, "Couldn't check for updates"],
    ['no latest version, asked', null, true, null, "Couldn't check for updates"],
  ])('%s', async (_name, latest, interactive, question, message) => {
    const d = deps(latest);
    await checkUpdates(interactive, d);
    expect(d.confirm.mock.calls.map((c) => (c as unknown as [{ title: string }])[0].title)).toEqual(
      question ? [question] : [],
    );
    expect(d.alert.mock.calls.map((c) => (c as unknown as [{ title: string }])[0].title)).toEqual(
      message ? [message] : [],
    );
  });

  it('offers the download page with both versions, and does nothing in a browser', async () => {
    const d = deps('1.2.0');
    await checkUpdates(false, d);
    expect(d.confirm).toHaveBeenCalledWith(
      expect.objectContaining({
        body: 'Velmora 1.2.0 is available. You have 1.0.1. Download it now?',
        confirmLabel: 'Download',
        cancelLabel: 'Later',
      }),
    );
    expect(d.bridge.openExternal).toHaveBeenCalledWith('https://site.test/download');
    expect(d.fetch).toHaveBeenCalledWith('https://api.test/v1/client-config', { cache: 'no-store' });

    const browser = deps('9.9.9', createBrowserBridge());
    await checkUpdates(true, browser);
    expect(browser.fetch).not.toHaveBeenCalled();
  });
});
