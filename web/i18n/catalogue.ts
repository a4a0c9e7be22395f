// Message catalogues: the base (en-GB) ships inside the application module; every other
// locale is its own file, fetched once per page life and merged over the base.
import base from './messages/en-GB.json';
import { BASE_LOCALE, type Locale } from './locales';

export interface Catalogue {
  [key: string]: string | Catalogue;
}

export const baseCatalogue: Catalogue = base as Catalogue;

type Loader = () => Promise<unknown>;

const loaders: Record<string, Loader> = import.meta.glob(['./messages/*.json', '!./messages/en-GB.json'], {
  import: 'default',
});

function isTree(value: unknown): value is Catalogue {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Lays a translation over the base. Only non-empty string leaves replace base text, so a
 * missing or blank translation keeps English; keys the base lacks are kept too (the same
 * catalogues serve the web site).
 */
export function mergeCatalogues(baseTree: Catalogue, overlay: unknown): Catalogue {
  const out: Catalogue = { ...baseTree };
  if (!isTree(overlay)) return out;
  for (const [key, value] of Object.entries(overlay)) {
    const current = out[key];
    if (typeof value === 'string') {
      if (value !== '' && !isTree(current)) out[key] = value;
    } else if (isTree(value) && typeof current !== 'string') {
      out[key] = mergeCatalogues(current ?? {}, value);
    }
  }
  return out;
}

const inFlight = new Map<Locale, Promise<Catalogue>>();

function loaderFor(locale: Locale): Loader | undefined {
  return loaders[`./messages/${locale}.json`];
}

/** The merged catalogue of a locale; shared by every caller, base catalogue on failure. */
export function loadCatalogue(
  locale: Locale,
  load: (l: Locale) => Promise<unknown> = defaultLoad,
): Promise<Catalogue> {
  if (locale === BASE_LOCALE) return Promise.resolve(baseCatalogue);
  let pending = inFlight.get(locale);
  if (!pending) {
    pending = load(locale).then(
      (tree) => mergeCatalogues(baseCatalogue, tree),
      () => baseCatalogue,
    );
    inFlight.set(locale, pending);
  }
  return pending;
}

function defaultLoad(locale: Locale): Promise<unknown> {
  const loader = loaderFor(locale);
  return loader ? loader() : Promise.reject(new Error(`no catalogue for ${locale}`));
}

/** For tests: forget loaded catalogues. */
export function resetCatalogues(): void {
  inFlight.clear();
}
