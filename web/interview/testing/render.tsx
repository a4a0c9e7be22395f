// Renders an interview page the way the app does: a signed-out session against a test
// server, the English locale, the router and the interview flow.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { API_BASE } from '../../api/config';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, testServer } from '../../api/testServer';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import { FlowProvider, type FlowRecord } from '../../shell/flow';
import { RouterProvider } from '../../shell/RouterProvider';

/**
 * Renders `ui` at the router entry `initial` with the flow `flow`; the global `fetch` goes to
 * the returned test server, which answers the start-up requests of a signed-out app.
 */
export function renderInFlow(ui: ReactNode, { initial, flow }: { initial: string; flow: FlowRecord }) {
  const server = testServer(API_BASE);
  server.on('GET /v1/client-config', json(200, {}));
  server.on('GET /v1/auth/token', json(401, {}));
  const session = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: { get: async () => null, set: async () => undefined, clear: async () => undefined },
  });
  vi.stubGlobal('fetch', server.fetch);
  render(
    <SessionProvider session={session}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider initial={initial}>
          <FlowProvider initial={flow}>{ui}</FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return { server };
}
