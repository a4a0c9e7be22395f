import { afterEach, describe, expect, it, vi } from 'vitest';
import { IntlMessageFormat } from 'intl-messageformat';
import { baseCatalogue, loadCatalogue, mergeCatalogues, resetCatalogues, type Catalogue } from './catalogue';
import { LOCALES, negotiateLocale } from './locales';
import { createTranslate } from './translate';

describe('locale negotiation', () => {
  it.each([
    ['fr-CA, en;q=0.8', 'fr'],
    ['en;q=0.8, fr-CA', 'fr'],
    ['en-US', 'en-US'],
    ['en-AU', 'en-GB'],
    ['pt-PT', 'pt-BR'],
    ['zh-Hant-HK', 'zh-TW'],
    ['zh-HK', 'zh-TW'],
    ['zh-MO', 'zh-TW'],
    ['zh-Hant', 'zh-TW'],
    ['zh', 'zh-CN'],
    ['zh-SG', 'zh-CN'],
    ['sw', 'en-GB'],
    ['', 'en-GB'],
    ['*, de;q=0.5', 'de'],
    ['sw, de;q=abc, it;q=0.1', 'it'],
    ['de;q=0.5, ja;q=0.5', 'de'],
    ['DE-at', 'de'],
    ['pt-br', 'pt-BR'],
    ['en-us', 'en-US'],
  ])('%j gives %s', (preferred, expected) => {
    expect(negotiateLocale(preferred)).toBe(expected);
  });

  it('accepts a list of tags as the browser gives them', () => {
    expect(negotiateLocale(['sw-KE', 'nl-BE', 'en-GB'])).toBe('nl');
  });
});

describe('catalogues', () => {
  afterEach(() => resetCatalogues());

  it('keeps English for empty and missing translations, and keeps extra keys', () => {
    const base: Catalogue = { a: { b: 'Hello', c: 'Bye' }, d: 'Top' };
    const merged = mergeCatalogues(base, {
      a: { b: '', c: 'Tschüss' },
      web: { x: 'Site only' },
      d: { nested: 'no' },
    });
    expect(merged).toEqual({ a: { b: 'Hello', c: 'Tschüss' }, d: 'Top', web: { x: 'Site only' } });
    expect(base).toEqual({ a: { b: 'Hello', c: 'Bye' }, d: 'Top' });
  });

  it('loads a locale once for all callers and falls back to the base when it fails', async () => {
    const load = vi.fn(async () => ({ common: { somethingWrong: 'Etwas ist schiefgelaufen.' } }));
    const [one, two] = await Promise.all([loadCatalogue('de', load), loadCatalogue('de', load)]);
    expect(load).toHaveBeenCalledTimes(1);
    expect(one).toBe(two);
    expect(createTranslate('de', one)('common.somethingWrong')).toBe('Etwas ist schiefgelaufen.');
    expect(createTranslate('de', one)('common.cantReach')).toMatch(/^Can't reach Velmora/);

    const failing = await loadCatalogue('fr', () => Promise.reject(new Error('404')));
    expect(createTranslate('fr', failing)('common.somethingWrong')).toBe(
      'Something went wrong. Please try again.',
    );
  });

  it('ships a catalogue for every locale, each translating the frame namespaces', async () => {
    const files = import.meta.glob<Catalogue>('./messages/*.json', { import: 'default', eager: true });
    expect(
      Object.keys(files)
        .map((f) => f.replace(/^.*\/|\.json$/g, ''))
        .sort(),
    ).toEqual(LOCALES.map((l) => l.tag).sort());
    for (const [file, tree] of Object.entries(files)) {
      if (file.endsWith('en-GB.json')) continue;
      const t = createTranslate('x', tree);
      for (const key of ['host.loading', 'prefs.title', 'consent.acceptAll', 'common.somethingWrong']) {
        expect(t.has(key), `${file} ${key}`).toBe(true);
      }
    }
  });

  it('keeps every translated message parseable, with the same arguments as English', () => {
    const files = import.meta.glob<Catalogue>('./messages/*.json', { import: 'default', eager: true });
    const leaves = (tree: Catalogue, prefix = ''): Array<[string, string]> =>
      Object.entries(tree).flatMap(([k, v]) =>
        typeof v === 'string' ? [[`${prefix}${k}`, v] as [string, string]] : leaves(v, `${prefix}${k}.`),
      );
    // Argument names from the parsed message (select and plural cases are text, not names).
    type Node = {
      type: number;
      value?: string;
      options?: Record<string, { value: Node[] }>;
      children?: Node[];
    };
    const names = (nodes: Node[]): string[] =>
      nodes.flatMap((n) => [
        ...(n.type >= 1 && n.type <= 6 && n.value ? [n.value] : []),
        ...Object.values(n.options ?? {}).flatMap((o) => names(o.value)),
        ...names(n.children ?? []),
      ]);
    const args = (message: string) =>
      [...new Set(names(new IntlMessageFormat(message, 'en').getAst() as unknown as Node[]))].sort();
    const english = new Map(leaves(baseCatalogue));
    for (const [file, tree] of Object.entries(files)) {
      for (const [key, message] of leaves(tree)) {
        const base = english.get(key);
        if (base === undefined) continue; // web-site-only keys are not ours to check
        expect(() => new IntlMessageFormat(message, 'en'), `${file} ${key}`).not.toThrow();
        expect(args(message), `${file} ${key}`).toEqual(args(base));
      }
    }
  });
});

describe('message function', () => {
  const t = createTranslate('en-GB', {
    plain: 'Hello {name}',
    strikes: '{count, plural, one {# strike} other {# strikes}}',
    broken: 'Hello {name',
    link: 'New to Velmora? <link>Create a free account</link>',
    nested: { leaf: 'Leaf' },
  });

  it.each([
    ['plain', { name: 'Ada' }, 'Hello Ada'],
    ['strikes', { count: 1 }, '1 strike'],
    ['strikes', { count: 3 }, '3 strikes'],
    ['broken', { name: 'Ada' }, 'Hello {name'],
    ['missing.key', undefined, 'missing.key'],
    ['nested', undefined, 'nested'],
    ['nested.leaf', undefined, 'Leaf'],
    ['plain', undefined, 'Hello {name}'],
  ])('%s with %j gives %j', (key, values, expected) => {
    expect(t(key, values)).toBe(expected);
  });

  it('wraps rich-text tags and reports which keys exist', () => {
    const parts = t.rich('link', { link: (chunks) => `[${chunks.join('')}]` });
    expect(parts.join('')).toBe('New to Velmora? [Create a free account]');
    expect(t.has('nested.leaf')).toBe(true);
    expect(t.has('nested')).toBe(false);
  });
});
