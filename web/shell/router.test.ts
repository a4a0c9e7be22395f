import { describe, expect, it } from 'vitest';
import { isCurrent } from './Link';
import { backToEntry, MAX_STACK, popEntry, pushEntry, splitEntry } from './router';

describe('router stack', () => {
  it.each([
    ['push a new path', ['/'], (s: readonly string[]) => pushEntry(s, '/join'), ['/', '/join']],
    ['push the path on top', ['/', '/join'], (s: readonly string[]) => pushEntry(s, '/join'), ['/', '/join']],
    [
      'push the same path with another query',
      ['/signin'],
      (s: readonly string[]) => pushEntry(s, '/signin?mode=signup'),
      ['/signin', '/signin?mode=signup'],
    ],
    ['replace the top', ['/', '/signin'], (s: readonly string[]) => pushEntry(s, '/me', true), ['/', '/me']],
    ['replace on a single entry', ['/'], (s: readonly string[]) => pushEntry(s, '/me', true), ['/me']],
    [
      'back pops the top',
      ['/', '/join', '/join/check'],
      (s: readonly string[]) => popEntry(s),
      ['/', '/join'],
    ],
    [
      'back on one entry lands on the fallback',
      ['/me'],
      (s: readonly string[]) => popEntry(s, '/dashboard'),
      ['/dashboard'],
    ],
    ['back on one entry defaults to /', ['/me'], (s: readonly string[]) => popEntry(s), ['/']],
    [
      'backTo cuts above the last occurrence',
      ['/', '/join/check', '/interview', '/join/check', '/interview', '/state/ended'],
      (s: readonly string[]) => backToEntry(s, '/join/check'),
      ['/', '/join/check', '/interview', '/join/check'],
    ],
    [
      'backTo ignores the top entry itself',
      ['/', '/join'],
      (s: readonly string[]) => backToEntry(s, '/join'),
      ['/', '/join'],
    ],
    [
      'backTo a path not below replaces the top',
      ['/', '/interview'],
      (s: readonly string[]) => backToEntry(s, '/join'),
      ['/', '/join'],
    ],
  ])('%s', (_name, start, op, expected) => {
    expect(op(start)).toEqual(expected);
  });

  it('keeps the newest 50 entries', () => {
    let stack: readonly string[] = ['/'];
    for (let i = 1; i < MAX_STACK; i++) stack = pushEntry(stack, `/p${i}`);
    expect(stack).toHaveLength(MAX_STACK);
    stack = pushEntry(stack, '/last');
    expect(stack).toHaveLength(MAX_STACK);
    expect(stack[0]).toBe('/p1');
    expect(stack[MAX_STACK - 1]).toBe('/last');
  });

  it('splits an entry at its first "?"', () => {
    const { path, query } = splitEntry('/join?code=ABCD-EFGH&t=a%3Fb');
    expect(path).toBe('/join');
    expect(query.get('code')).toBe('ABCD-EFGH');
    expect(query.get('t')).toBe('a?b');
  });
});

describe('current-page rule of in-app links', () => {
  it.each([
    ['/me/interviews', '/me/interviews', true],
    ['/me/interviews/42', '/me/interviews', true],
    ['/me/interviewsx', '/me/interviews', false],
    ['/dashboard', '/dashboard', true],
    ['/dashboard/candidates', '/dashboard', false],
    ['/dashboard/settings/team', '/dashboard/settings', true],
    ['/dashboard/settings', '/dashboard/settings?tab=workspace', true],
  ])('on %s a link to %s is current: %s', (path, target, current) => {
    expect(isCurrent(path, target)).toBe(current);
  });
});
