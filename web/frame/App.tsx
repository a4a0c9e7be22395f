import { SessionProvider, useSession } from '../api/SessionProvider';
import { API_BASE } from '../api/config';
import { LocaleProvider } from '../i18n/LocaleProvider';
import { FlowProvider } from '../shell/flow';
import { RouterProvider } from '../shell/RouterProvider';
import { AppFrame } from './AppFrame';

function Localised() {
  const { me } = useSession();
  return (
    <LocaleProvider accountCountry={me?.user?.country ?? null} apiBase={API_BASE}>
      <RouterProvider>
        <FlowProvider>
          <AppFrame />
        </FlowProvider>
      </RouterProvider>
    </LocaleProvider>
  );
}

/** The application: session outside, locale inside it, then the router, the flow and the frame. */
export function App() {
  return (
    <SessionProvider>
      <Localised />
    </SessionProvider>
  );
}
