// Module-level access to the message function for code outside pages (request errors,
// dialogs). Until a catalogue is ready it answers in English (UK).
import { baseCatalogue } from './catalogue';
import { BASE_LOCALE, type Locale } from './locales';
import { createTranslate, type Translate } from './translate';

let currentLocale: Locale = BASE_LOCALE;
let currentT: Translate = createTranslate(BASE_LOCALE, baseCatalogue);

export function getLocale(): Locale {
  return currentLocale;
}

export function getT(): Translate {
  return currentT;
}

export function setCurrentMessages(locale: Locale, t: Translate): void {
  currentLocale = locale;
  currentT = t;
}

/** Sets the negotiated tag before its catalogue is in (the service learns it from the start). */
export function setCurrentLocale(locale: Locale): void {
  currentLocale = locale;
}
