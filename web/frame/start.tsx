// The application module, loaded on demand by the entry script.
import './app.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { API_BASE } from '../api/config';
import { selectConsentStorage } from '../api/consent';
import { flushOnPageClose } from '../api/events';
import { installLocaleFetch } from '../api/localeFetch';
import { recordMeasure, serviceMeasureSink, setMeasureSink } from '../api/measure';
import { host } from '../host/bridge';
import { getLocale, setCurrentLocale } from '../i18n/current';
import { negotiateLocale, systemLanguages } from '../i18n/locales';
import { App } from './App';

export function mount(container: HTMLElement): void {
  setCurrentLocale(negotiateLocale(systemLanguages()));
  installLocaleFetch(API_BASE, getLocale);
  selectConsentStorage(host.kind === 'desktop' ? 'local' : 'cookie');
  setMeasureSink(serviceMeasureSink(API_BASE));
  recordMeasure('app_open');
  flushOnPageClose();
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
