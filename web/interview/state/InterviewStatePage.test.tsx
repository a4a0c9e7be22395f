import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { host, type EngineStatus } from '../../host/bridge';
import type { FlowRecord } from '../../shell/flow';
import { useRouter } from '../../shell/RouterProvider';
import { matchPath } from '../../shell/routes';
import { renderInFlow } from '../testing/render';
import { InterviewStatePage } from './InterviewStatePage';

afterEach(() => vi.restoreAllMocks());

const status = (state: EngineStatus['state']): EngineStatus => ({ state, url: 'ws://x', owned: true });

function Where() {
  const { entry } = useRouter();
  return <output aria-label="entry">{entry}</output>;
}

/** The page at /state/{kind} on top of the given stack, and where the router ends up. */
function Page() {
  const { path } = useRouter();
  const params = matchPath('/state/:kind', path);
  return params ? <InterviewStatePage params={params} /> : null;
}

function show(entry: string, flow: FlowRecord = { home: '/me' }, below: string[] = ['/join/check']) {
  function Stack() {
    const { navigate } = useRouter();
    return (
      <>
        <button type="button" onClick={() => [...below, entry].forEach((e) => navigate(e))}>
          open
        </button>
        <button type="button" onClick={() => navigate('/interview')}>
          room
        </button>
      </>
    );
  }
  renderInFlow(
    <>
      <Stack />
      <Page />
      <Where />
    </>,
    { initial: '/', flow },
  );
  return userEvent.setup();
}

async function open(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole('button', { name: 'open' }));
}

const interview = {
  code: 'K7QM-4D2P',
  available: false,
  company: { name: 'Harbour & Pine Ltd' },
  role: { title: 'Operations Coordinator' },
};

describe('state pages', () => {
  it('an unknown kind shows the server texts with only the way back', async () => {
    const user = show('/state/whatever');
    await open(user);
    expect(await screen.findByRole('heading', { name: 'Something went wrong on our side' })).toBeVisible();
    expect(screen.getByText(/If it keeps happening, email support@velmora\.app\./)).toBeVisible();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual([
      'open',
      'room',
      'Back to start',
    ]);
    await user.click(screen.getByRole('button', { name: 'Back to start' }));
    expect(screen.getByRole('status', { name: 'entry' })).toHaveTextContent('/me');
  });

  it.each([
    [
      '/state/region?place=Federal%20Capital%20Territory%2C%20Nigeria',
      /it isn't open where you are \(Federal Capital Territory, Nigeria\)\.$/,
    ],
    ['/state/region', /it isn't open where you are\.$/],
    ['/state/paused', /^Harbour & Pine Ltd has paused new interviews for Operations Coordinator\./],
  ])('%s', async (entry, lead) => {
    const user = show(entry, { home: '/', interview });
    await open(user);
    expect(await screen.findByText(lead)).toBeVisible();
    expect(screen.getByText('JOIN')).toBeVisible();
  });

  it('a practice run reads PRACTICE, and a candidate’s own practice goes back to practice', async () => {
    const practice = { roleId: '', roleTitle: 'Visa', company: 'Practice', self: true };
    const user = show('/state/completed', { home: '/me/practice', practice });
    await open(user);
    expect(await screen.findByText('PRACTICE')).toBeVisible();
    await user.click(screen.getByRole('button', { name: 'Back to practice' }));
    expect(screen.getByRole('status', { name: 'entry' })).toHaveTextContent('/me/practice');
  });

  it('the engine page returns to the device check by itself, once', async () => {
    let emit: (s: EngineStatus) => void = () => undefined;
    vi.spyOn(host.engine, 'onStatus').mockImplementation((h) => {
      emit = h;
      return () => undefined;
    });
    let restarted: (s: EngineStatus) => void = () => undefined;
    vi.spyOn(host.engine, 'restart').mockImplementation(() => new Promise((r) => (restarted = r)));
    const user = show('/state/engine', { home: '/me', session: {} }, ['/join/details', '/join/check']);
    await open(user);
    await user.click(await screen.findByRole('button', { name: 'Restart engine' }));
    act(() => emit(status('starting')));
    expect(screen.getByRole('status', { name: 'entry' })).toHaveTextContent('/state/engine');
    act(() => emit(status('ready')));
    expect(screen.getByRole('status', { name: 'entry' })).toHaveTextContent('/join/check');
    // The candidate moves on; the restart's own answer and a second event come later and
    // never pull them back.
    await user.click(screen.getByRole('button', { name: 'room' }));
    await act(async () => restarted(status('ready')));
    act(() => emit(status('ready')));
    expect(screen.getByRole('status', { name: 'entry' })).toHaveTextContent('/interview');
  });

  it('the engine page shows the log, or says there is none', async () => {
    vi.spyOn(host.engine, 'log').mockResolvedValue('');
    const user = show('/state/engine');
    await open(user);
    await user.click(await screen.findByRole('button', { name: 'View details' }));
    expect(await screen.findByText('No engine output yet.')).toBeVisible();
  });
});
