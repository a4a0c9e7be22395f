import { describe, expect, it, vi } from 'vitest';
import { withLocaleHeader } from './localeFetch';

describe('locale header on the page fetch', () => {
  it.each([
    ['https://api.test', undefined, 'fr'],
    ['https://api.test/v1/sessions/1', undefined, 'fr'],
    ['https://api.test?x=1', undefined, 'fr'],
    ['https://api.test/v1/me', { 'X-Velmora-Locale': 'de' }, 'de'],
    ['https://api.test.evil.example/v1', undefined, null],
    ['https://cdn.test/model.onnx', undefined, null],
  ])('%s', async (url, headers, expected) => {
    const inner = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => new Response(''));
    const wrapped = withLocaleHeader(inner as unknown as typeof fetch, 'https://api.test', () => 'fr');
    await wrapped(url, headers ? { headers } : undefined);
    const init = inner.mock.calls[0]?.[1];
    expect(new Headers(init?.headers).get('X-Velmora-Locale')).toBe(expected);
  });
});
