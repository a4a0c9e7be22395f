import { SessionProvider, useSession } from '../api/SessionProvider';
import { API_BASE } from '../api/config';
import { LocaleProvider } from '../i18n/LocaleProvider';
import { AppFrame } from './AppFrame';

function Localised() {
  const { me } = useSession();
  return (
    <LocaleProvider accountCountry={me?.user?.country ?? null} apiBase={API_BASE}>
      <AppFrame />
    </LocaleProvider>
  );
}

/** The application: session outside, locale inside it, then the frame and its pages. */
export function App() {
  return (
    <SessionProvider>
      <Localised />
    </SessionProvider>
  );
}
