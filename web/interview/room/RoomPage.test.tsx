import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, testServer } from '../../api/testServer';
import { prefsStore } from '../../frame/prefs';
import { host } from '../../host/bridge';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import { FlowProvider, useFlow } from '../../shell/flow';
import { RouterProvider, useRouter } from '../../shell/RouterProvider';
import { FakeListener, FakeSpeaker, fakeEngine, fakeSessionApi, testSession } from '../testing/fakes';
import type { RoomDeps } from './controller';
import { RoomPage } from './RoomPage';
import type { SessionApi } from './sessionApi';

const session = testSession();

function Probe() {
  const { path } = useRouter();
  const { flow } = useFlow();
  return (
    <output data-testid="probe">
      {path} {JSON.stringify(flow.result ?? null)}
    </output>
  );
}

function setup() {
  const engine = fakeEngine();
  const api = fakeSessionApi();
  let speaker: FakeSpeaker | null = null;
  const deps: RoomDeps = {
    api: api as unknown as SessionApi,
    ensureEngine: async () => ({ state: 'ready', url: 'ws://engine.test/client-ws', owned: true }),
    makeSocket: engine.makeSocket,
    createSpeaker: (events) => (speaker = new FakeSpeaker(events)),
    createListener: (callbacks) => new FakeListener(callbacks),
    online: () => true,
    log: () => undefined,
  };
  let menu: (id: string) => void = () => undefined;
  vi.spyOn(host, 'onMenu').mockImplementation((h) => {
    menu = h;
    return () => undefined;
  });
  const menuState = vi.spyOn(host, 'setMenuState').mockResolvedValue(undefined);
  const server = testServer();
  server.on('GET /v1/auth/token', json(401, {}));
  const account = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: { get: async () => null, set: async () => undefined, clear: async () => undefined },
  });
  const view = render(
    <SessionProvider session={account}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider initial="/interview">
          <FlowProvider
            initial={{ home: '/me', session, details: { name: 'Ngozi Eze', email: '', phone: '' } }}
          >
            <RoomPage deps={deps} params={{}} />
            <Probe />
          </FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return {
    view,
    engine,
    api,
    menuState,
    menu: (id: string) => act(() => menu(id)),
    get speaker() {
      if (!speaker) throw new Error('no speaker');
      return speaker;
    },
  };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  prefsStore.update({ captions: true, transcript: false, startWithCamera: false });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the room screen', () => {
  it('runs an interview without a microphone: spoken greeting, menu commands, a typed answer and the end', async () => {
    const r = setup();
    for (let i = 0; i < 4; i++) await settle();

    // No microphone: muted, the transcript opens, the pill reads introductions.
    expect(screen.getByRole('button', { name: 'No mic' })).toBeDisabled();
    expect(screen.getByRole('heading', { name: 'Live transcript' })).toBeInTheDocument();
    expect(screen.getByLabelText('Introductions')).toBeInTheDocument();
    // Closed by hand, it stays closed; the menu opens it again.
    fireEvent.click(screen.getByRole('button', { name: 'Close transcript' }));
    await settle();
    expect(screen.queryByRole('heading', { name: 'Live transcript' })).toBeNull();
    await r.menu('toggle-transcript');
    expect(r.menuState).toHaveBeenLastCalledWith({
      inCall: true,
      muted: true,
      cameraOff: true,
      captions: true,
      transcript: true,
    });

    // The greeting: the stage becomes the interrupt button and shows the caption.
    const s = r.engine.current;
    act(() => {
      s.receive({ type: 'control', text: 'conversation-chain-start' });
      s.receive({ type: 'audio', audio: 'UklGRg==', display_text: { text: 'Hello, I am Amara.' } });
      s.receive({ type: 'backend-synth-complete' });
    });
    await settle();
    expect(screen.getByRole('button', { name: 'Interrupt the interviewer' })).toBeInTheDocument();
    expect(screen.getByText('Hello, I am Amara.', { selector: '.vl-room-caption' })).toBeInTheDocument();
    expect(screen.getByText('The interviewer is speaking')).toHaveAttribute('role', 'status');

    // Menu commands act even though the shell ignores them on this page.
    await r.menu('toggle-captions');
    expect(prefsStore.get().captions).toBe(false);
    expect(screen.queryByText('Hello, I am Amara.', { selector: '.vl-room-caption' })).toBeNull();
    expect(r.menuState).toHaveBeenLastCalledWith(expect.objectContaining({ inCall: true, captions: false }));
    await r.menu('interrupt');
    await settle();
    expect(r.speaker.busy()).toBe(false);
    expect(screen.queryByRole('button', { name: 'Interrupt the interviewer' })).toBeNull();

    // A typed answer goes to the engine and into the transcript; the box empties.
    act(() => s.receive({ type: 'control', text: 'conversation-chain-end' }));
    await settle();
    const box = screen.getByRole('textbox', { name: 'Type your answer' });
    fireEvent.change(box, { target: { value: 'Five years of support work' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(s.sent).toContainEqual({
      type: 'text-input',
      text: '[[TYPED]]Five years of support work',
      images: [],
    });
    expect(box).toHaveValue('');
    const transcript = screen.getByRole('complementary');
    expect(within(transcript).getByText('Five years of support work')).toBeInTheDocument();
    expect(within(transcript).getByText('typed')).toBeInTheDocument();
    expect(screen.getByLabelText('Question 1 of about 4')).toBeInTheDocument();

    // The menu's end command opens the dialog; ending completes and moves to the completion page.
    await r.menu('end');
    const dialog = screen.getByRole('alertdialog', { name: 'End the interview now?' });
    expect(dialog).toHaveTextContent("Harbour & Pine receives what you've said so far.");
    fireEvent.click(within(dialog).getByRole('button', { name: 'End interview' }));
    for (let i = 0; i < 10; i++) await act(() => vi.advanceTimersByTimeAsync(500));
    expect(r.api.complete).toHaveBeenCalled();
    expect(screen.getByTestId('probe')).toHaveTextContent('/complete');
    expect(screen.getByTestId('probe')).toHaveTextContent('"answered":1');

    r.view.unmount();
    expect(r.menuState).toHaveBeenLastCalledWith({ inCall: false });
  });

  it('moves through the More menu by keyboard and gives focus back when it closes', async () => {
    const r = setup();
    for (let i = 0; i < 4; i++) await settle();
    const more = screen.getByRole('button', { name: 'More' });
    fireEvent.click(more);
    const menu = within(screen.getByRole('menu'));
    const items = [menu.getByRole('menuitemcheckbox'), menu.getByRole('menuitem')];
    expect(items).toHaveLength(2);
    expect(items[0]).toHaveFocus();
    const cases: [string, number][] = [
      ['ArrowDown', 1],
      ['ArrowDown', 0],
      ['ArrowUp', 1],
      ['Home', 0],
      ['End', 1],
    ];
    for (const [key, index] of cases) {
      fireEvent.keyDown(document.activeElement as Element, { key });
      expect(items[index]).toHaveFocus();
    }
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(more).toHaveFocus();
    r.view.unmount();
  });

  it('goes to the failure page when the room fails', async () => {
    const r = setup();
    for (let i = 0; i < 4; i++) await settle();
    act(() => r.engine.current.receive({ type: 'interview-session-gone' }));
    for (let i = 0; i < 4; i++) await settle();
    expect(screen.getByTestId('probe').textContent).toMatch(/^\/state\//);
  });
});
