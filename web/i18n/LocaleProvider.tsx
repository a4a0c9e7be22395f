import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { BrandLoader } from '../frame/shared/ui/BrandLoader';
import { baseCatalogue, loadCatalogue } from './catalogue';
import { getT, setCurrentMessages } from './current';
import { knownCountry, lookupGeoCountry, DEFAULT_COUNTRY } from './country';
import { BASE_LOCALE, negotiateLocale, systemLanguages, type Locale } from './locales';
import { createTranslate, type Translate } from './translate';

export interface LocaleContextValue {
  locale: Locale;
  country: string;
  t: Translate;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

export interface LocaleProviderProps {
  children: ReactNode;
  /** The signed-in account's country, when there is one. */
  accountCountry?: string | null;
  /** Where the geo lookup goes; none skips it. */
  apiBase?: string;
  languages?: readonly string[];
}

/** Negotiates the locale, loads its catalogue (showing the loader meanwhile) and the country. */
export function LocaleProvider({ children, accountCountry, apiBase, languages }: LocaleProviderProps) {
  const locale = negotiateLocale(languages ?? systemLanguages());
  // The base catalogue is in the bundle, so English needs no loader at all.
  const [loaded, setLoaded] = useState<{ locale: Locale; t: Translate } | null>(() =>
    locale === BASE_LOCALE ? { locale, t: createTranslate(locale, baseCatalogue) } : null,
  );
  const [geo, setGeo] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void loadCatalogue(locale).then((catalogue) => {
      if (!live) return;
      const t = createTranslate(locale, catalogue);
      setCurrentMessages(locale, t);
      document.documentElement.lang = locale;
      setLoaded({ locale, t });
    });
    return () => {
      live = false;
    };
  }, [locale]);

  const known = knownCountry(accountCountry);
  useEffect(() => {
    if (known || !apiBase) return;
    let live = true;
    void lookupGeoCountry(apiBase).then((c) => {
      if (live && c) setGeo(c);
    });
    return () => {
      live = false;
    };
  }, [known, apiBase]);

  const country = known ?? geo ?? DEFAULT_COUNTRY;
  const value = useMemo(
    () => (loaded ? { locale: loaded.locale, country, t: loaded.t } : null),
    [loaded, country],
  );
  if (!value || value.locale !== locale) return <BrandLoader sync />;
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}

/** The message function; outside a provider (tests, early code) the module-level one. */
export function useT(): Translate {
  return useContext(LocaleContext)?.t ?? getT();
}

export function useLocale(): LocaleContextValue {
  const value = useContext(LocaleContext);
  return value ?? { locale: BASE_LOCALE, country: DEFAULT_COUNTRY, t: getT() };
}
