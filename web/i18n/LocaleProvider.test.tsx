import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { getLocale } from './current';
import { LocaleProvider, useLocale, useT } from './LocaleProvider';

function Probe() {
  const t = useT();
  const { locale, country } = useLocale();
  return (
    <p>
      {t('ui.cancel')} · {t('format.zone.utc')} · {locale} · {country}
    </p>
  );
}

describe('LocaleProvider', () => {
  it('shows the loader until the negotiated catalogue is in, then speaks it', async () => {
    render(
      <LocaleProvider languages={['de-AT', 'en']} accountCountry="GH">
        <Probe />
      </LocaleProvider>,
    );
    expect(screen.getByRole('status', { name: 'Loading…' })).toBeInTheDocument();
    // Untranslated keys keep the English text.
    expect(await screen.findByText('Abbrechen · Coordinated Universal Time · de · GH')).toBeInTheDocument();
    expect(document.documentElement.lang).toBe('de');
    expect(getLocale()).toBe('de');
  });

  it('needs no loading for English (UK)', () => {
    render(
      <LocaleProvider languages={['sw']} accountCountry="XX">
        <Probe />
      </LocaleProvider>,
    );
    expect(screen.getByText('Cancel · Coordinated Universal Time · en-GB · NG')).toBeInTheDocument();
  });
});
