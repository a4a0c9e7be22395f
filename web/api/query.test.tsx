import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { QueryCache, useQueryWith } from './query';

/** A fetcher whose answers the test releases one by one. */
function controlledFetcher() {
  const pending: Array<{ path: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const fetcher = (path: string) => new Promise((resolve, reject) => pending.push({ path, resolve, reject }));
  return {
    fetcher,
    pending,
    answer: async (path: string, value: unknown) => {
      const i = pending.findIndex((p) => p.path === path);
      const [p] = pending.splice(i, 1);
      await act(async () => p?.resolve(value));
    },
    fail: async (path: string, error: unknown) => {
      const i = pending.findIndex((p) => p.path === path);
      const [p] = pending.splice(i, 1);
      await act(async () => p?.reject(error));
    },
  };
}

describe('query cache', () => {
  it('shows cached data at once while it revalidates, and keeps data on failure', async () => {
    const cache = new QueryCache();
    cache.set('/v1/me/interviews', ['old']);
    const f = controlledFetcher();
    const { result } = renderHook(() => useQueryWith<string[]>(f.fetcher, '/v1/me/interviews', cache));
    expect(result.current).toMatchObject({ data: ['old'], loading: false, error: null });
    expect(f.pending).toHaveLength(1);
    await f.answer('/v1/me/interviews', ['new']);
    expect(result.current.data).toEqual(['new']);

    act(() => result.current.reload());
    expect(result.current.loading).toBe(true);
    await f.fail('/v1/me/interviews', new Error('boom'));
    expect(result.current).toMatchObject({
      data: ['new'],
      loading: false,
      error: { status: 0, code: 'error' },
    });
  });

  it('invalidates a prefix: drops cached paths and refetches live users under it only', async () => {
    const cache = new QueryCache();
    const f = controlledFetcher();
    const a = renderHook(() => useQueryWith(f.fetcher, '/v1/me/profile', cache));
    const b = renderHook(() => useQueryWith(f.fetcher, '/v1/roles', cache));
    await f.answer('/v1/me/profile', { name: 'Ada' });
    await f.answer('/v1/roles', []);
    cache.set('/v1/me/documents', ['cv']);

    act(() => cache.invalidate('/v1/me/'));
    expect(cache.has('/v1/me/documents')).toBe(false);
    expect(cache.has('/v1/roles')).toBe(true);
    expect(f.pending.map((p) => p.path)).toEqual(['/v1/me/profile']);
    expect(a.result.current.loading).toBe(true);
    expect(b.result.current.loading).toBe(false);
    await f.answer('/v1/me/profile', { name: 'Ada L.' });
    expect(a.result.current).toMatchObject({ data: { name: 'Ada L.' }, loading: false });
  });

  it('never lets a slow answer for a path the page left overwrite the page, but caches it', async () => {
    const cache = new QueryCache();
    const f = controlledFetcher();
    const { result, rerender } = renderHook(({ path }) => useQueryWith(f.fetcher, path, cache), {
      initialProps: { path: '/v1/roles/1' },
    });
    rerender({ path: '/v1/roles/2' });
    await f.answer('/v1/roles/2', { id: 2 });
    await f.answer('/v1/roles/1', { id: 1 });
    expect(result.current.data).toEqual({ id: 2 });
    expect(cache.get('/v1/roles/1')).toEqual({ id: 1 });
  });

  it('mutates page and cache without a request', async () => {
    const cache = new QueryCache();
    const f = controlledFetcher();
    const { result } = renderHook(() => useQueryWith<number[]>(f.fetcher, '/v1/n', cache));
    await f.answer('/v1/n', [1]);
    act(() => result.current.mutate((old) => [...(old ?? []), 2]));
    expect(result.current.data).toEqual([1, 2]);
    expect(cache.get('/v1/n')).toEqual([1, 2]);
    expect(f.pending).toHaveLength(0);
    await waitFor(() => expect(result.current.loading).toBe(false));
  });
});
