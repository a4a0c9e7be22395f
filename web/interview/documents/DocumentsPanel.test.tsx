import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, jwt, testServer } from '../../api/testServer';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import type { InterviewSession, ShareResult } from '../room/types';
import { DocumentsPanel, type DocumentsPanelProps, type Library } from './DocumentsPanel';
import { testSession } from '../testing/fakes';

const session = testSession({
  llm: { baseUrl: '' },
  role: { title: 'Scholarship', allowAttachments: true },
  company: { name: 'Agritech Trust' },
  candidate: { name: 'Ngozi Eze' },
  documents: ['Passport or national ID', 'Copy of your CV', 'Birth certificate'],
} as Partial<InterviewSession>);

const library: Library = {
  documents: [
    {
      id: 'd1',
      name: 'passport scan.pdf',
      mime: 'application/pdf',
      size: 2_500_000,
      uses: [{ kind: 'interview', org: 'Harbour & Pine', title: 'Clerk', at: '2026-03-04T23:30:00Z' }],
      useCount: 3,
    },
    { id: 'd2', name: 'National_ID.png', mime: 'image/png', size: 300_000, uses: [], useCount: 0 },
    {
      id: 'd3',
      name: 'cv-2024.docx',
      mime: '',
      size: 40_000,
      uses: [{ kind: 'practice', title: 'Mock', at: '2026-05-01T10:00:00Z' }],
      useCount: 1,
    },
  ],
  storage: { usedBytes: 9 * 1024 * 1024, limitBytes: 10 * 1024 * 1024, over: false, full: false },
};

function setup(props: Partial<DocumentsPanelProps> = {}, lib: Library = library) {
  const server = testServer();
  server.on('GET /v1/auth/token', () => json(200, { token: jwt({ exp: Date.now() / 1000 + 3600 }) }));
  server.on('GET /v1/me', () =>
    json(200, { user: { id: 'u1', email: 'n@example.com', name: 'Ngozi Eze', accountKind: 'CANDIDATE' } }),
  );
  server.on('GET /v1/client-config', json(200, { appUrl: 'https://site.test' }));
  server.on('GET /v1/me/documents', () => json(200, lib));
  const account = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: { get: async () => 'stored', set: async () => undefined, clear: async () => undefined },
  });
  const share = vi.fn(async (): Promise<ShareResult> => ({ ok: true, left: 2, shared: [] }));
  const onShared = vi.fn();
  const onClose = vi.fn();
  render(
    <SessionProvider session={account}>
      <LocaleProvider languages={['en-GB']}>
        <DocumentsPanel
          session={session}
          practice
          left={5}
          sharedIds={[]}
          canShare
          clock="04:10"
          share={share}
          onShared={onShared}
          onClose={onClose}
          {...props}
        />
      </LocaleProvider>
    </SessionProvider>,
  );
  return { share, onShared, onClose };
}

const file = (name: string, size: number, type = '') => {
  const f = new File(['x'], name, { type });
  Object.defineProperty(f, 'size', { value: size });
  return f;
};
const choose = (files: File[]) =>
  fireEvent.change(document.querySelector('input[type=file]')!, { target: { files } });

afterEach(() => vi.restoreAllMocks());

describe('the documents panel', () => {
  it('lists the library, points at requested documents, and shares picks with a note', async () => {
    const r = setup();
    expect(await screen.findByRole('button', { name: /passport scan\.pdf/ })).toHaveTextContent(
      'PDF · 2.4 MB · Shared with Harbour & Pine: Clerk, 5 Mar · +2 more',
    );
    expect(screen.getByRole('heading', { name: 'Documents' })).toBeInTheDocument();
    expect(screen.getByText("Ngozi, pick what you'd like to share")).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Close documents' })).toHaveFocus();
    // A request with several matches filters; one with a single match picks it; none is plain text.
    fireEvent.click(screen.getByRole('button', { name: 'Find Passport or national ID in your documents' }));
    expect(screen.queryByRole('button', { name: /cv-2024/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Find Copy of your CV in your documents' }));
    expect(screen.getByRole('button', { name: /cv-2024/ })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.queryByRole('button', { name: /Birth certificate/ })).toBeNull();

    fireEvent.change(screen.getByRole('textbox', { name: /Note for the interviewer/ }), {
      target: { value: ' see page 2 ' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    await act(async () => undefined);
    expect(r.share).toHaveBeenCalledWith([{ documentId: 'd3' }], 'see page 2');
    expect(r.onClose).toHaveBeenCalled();
  });

  it('takes files one by one by the rules, the storage and the files left', async () => {
    setup({ left: 2 });
    await screen.findByRole('button', { name: /passport scan/ });
    choose([file('virus.exe', 10)]);
    expect(screen.getByRole('alert')).toHaveTextContent('Share a PDF, Word document, text file or image.');
    choose([file('huge.pdf', 10 * 1024 * 1024 + 1)]);
    expect(screen.getByRole('alert')).toHaveTextContent('That file is over 10 MB.');
    choose([file('big.pdf', 2 * 1024 * 1024)]);
    expect(screen.getByRole('alert')).toHaveTextContent('Ngozi, your document storage is full.');
    choose([file('a.pdf', 1000), file('b.txt', 1000), file('c.txt', 1000)]);
    expect(screen.getByRole('alert')).toHaveTextContent('You can share 2 more files in this practice.');
    expect(screen.getByText('a.pdf')).toBeInTheDocument();
    expect(screen.getByText('b.txt')).toBeInTheDocument();
    expect(screen.queryByText('c.txt')).toBeNull();
    expect(screen.getByText('No more files in this practice')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Choose a file' })).toBeDisabled();
    expect(screen.getByRole('button', { name: /National_ID/ })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Remove b.txt' }));
    expect(screen.getByText('1 more file in this practice')).toBeInTheDocument();
  });

  it('with storage full, library documents still share but uploads are off; a document shared here stays put', async () => {
    setup(
      { sharedIds: ['d2'] },
      { ...library, storage: { usedBytes: 10, limitBytes: 10, over: false, full: true } },
    );
    const list = await screen.findByRole('list');
    expect(within(list).getByRole('button', { name: /National_ID/ })).toBeDisabled();
    expect(within(list).getByRole('button', { name: /National_ID/ })).toHaveTextContent(
      'Shared in this interview',
    );
    expect(
      screen.getByText(/Ngozi, your document storage is full\. You can still share/),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Choose a file' })).toBeDisabled();
    fireEvent.click(within(list).getByRole('button', { name: /passport scan/ }));
    expect(screen.getByRole('button', { name: 'Share' })).toBeEnabled();
  });

  it('a partial share keeps what went through, clears the picks and shows the error', async () => {
    const r = setup();
    r.share.mockResolvedValueOnce({
      ok: false,
      left: 4,
      shared: [{ id: 'a1', name: 'x.pdf' }],
      error: 'That file is too big.',
    });
    await screen.findByRole('button', { name: /passport scan/ });
    fireEvent.click(screen.getByRole('button', { name: /passport scan/ }));
    choose([file('x.pdf', 100)]);
    fireEvent.click(screen.getByRole('button', { name: 'Share 2 documents' }));
    await act(async () => undefined);
    expect(r.onShared).toHaveBeenCalled();
    expect(r.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toHaveTextContent('That file is too big.');
    expect(screen.getByRole('button', { name: 'Share' })).toBeDisabled();
  });
});
