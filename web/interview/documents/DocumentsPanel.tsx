// The room's documents dialog: the candidate's library, new uploads and a note, shared with
// the interviewer through the room.
import {
  useCallback,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
} from 'react';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { modalKeyDown } from '../../frame/shared/ui/focus';
import { LockIcon } from '../../frame/shared/ui/icons';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { useLocale } from '../../i18n/LocaleProvider';
import type { InterviewSession, ShareItem, ShareResult } from '../room/types';
import { ACCEPT, docKind, fileProblem, fileSize, KIND_TAG, matchingDocuments, type DocKind } from './files';
import './documents.css';

export interface LibraryDocument {
  id: string;
  name: string;
  mime: string;
  size: number;
  uses: { kind: 'interview' | 'practice'; org?: string | null; title: string; at: string }[];
  useCount: number;
}
export interface Library {
  documents: LibraryDocument[];
  storage?: { usedBytes: number; limitBytes: number; over: boolean; full: boolean } | null;
}

type Pick = { documentId: string } | { key: string; file: File };

export const MAX_NOTE = 2000;
const SEARCH_FROM = 7;

function newKey(file: File): string {
  const random = Math.random().toString(36).slice(2, 7).padEnd(5, '0');
  return `${file.name}|${file.size}|${file.lastModified}|${random}`;
}

const firstWord = (name: string | undefined | null) => (name ?? '').trim().split(/\s+/)[0] ?? '';

export interface DocumentsPanelProps {
  session: InterviewSession;
  practice: boolean;
  left: number;
  sharedIds: readonly string[];
  canShare: boolean;
  clock: string;
  share: (items: ShareItem[], note: string) => Promise<ShareResult>;
  onShared: (result: ShareResult) => void;
  onClose: () => void;
}

export function DocumentsPanel(props: DocumentsPanelProps) {
  const { session, practice, left, sharedIds, canShare, clock, share, onShared, onClose } = props;
  const { t, locale } = useLocale();
  const account = useSession();
  const signedIn = account.status === 'signed-in';
  const [library, setLibrary] = useState<Library | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [round, setRound] = useState(0);
  const [picks, setPicks] = useState<Pick[]>([]);
  const [note, setNote] = useState('');
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState<{ label: string; ids: string[] } | null>(null);
  const [error, setError] = useState('');
  const [sharing, setSharing] = useState(false);
  const [dragging, setDragging] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const titleId = useId();

  useEffect(() => {
    if (!signedIn) return;
    let live = true;
    account.api
      .get<Library>('/v1/me/documents')
      .then((lib) => {
        if (!live) return;
        setLibrary(lib);
        setLoadFailed(false);
      })
      .catch(() => live && setLoadFailed(true));
    return () => {
      live = false;
    };
  }, [signedIn, account.api, round]);

  // Focus moves into the panel and back to where it was when the panel goes.
  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    closeButton.current?.focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  const name = firstWord(session.candidate?.name) || firstWord(account.user?.name);
  const storage = library?.storage ?? null;
  const documents = useMemo(() => library?.documents ?? [], [library]);
  const pickedIds = new Set(picks.flatMap((p) => ('documentId' in p ? [p.documentId] : [])));
  const newFiles = picks.flatMap((p) => ('file' in p ? [p] : []));
  const full = picks.length >= left;
  const uploadsOff = Boolean(storage && (storage.over || storage.full));

  const sizeText = (bytes: number) => {
    const s = fileSize(bytes);
    return t(`documents.size.${s.unit}`, { size: s.value });
  };
  const kindLabel = (kind: DocKind) => t(`documents.kind.${kind}`);
  const storageLines = (): string[] => {
    if (!storage) return [];
    const used = sizeText(storage.usedBytes);
    const limit = sizeText(storage.limitBytes);
    if (storage.over) {
      return [
        name
          ? t('documents.storage.overNamed', { name, used, limit })
          : t('documents.storage.over', { used, limit }),
        t('documents.storage.makeRoom'),
      ];
    }
    if (storage.full) {
      return [
        `${name ? t('documents.storage.fullNamed', { name }) : t('documents.storage.full')} ${t('documents.storage.stillShare')}`,
        t('documents.storage.makeRoom'),
      ];
    }
    return [];
  };

  const shown = useMemo(() => {
    if (filter) return documents.filter((d) => filter.ids.includes(d.id));
    const q = query.trim().toLowerCase();
    return q ? documents.filter((d) => d.name.toLowerCase().includes(q)) : documents;
  }, [documents, filter, query]);

  const togglePick = (id: string) => {
    setPicks((old) =>
      old.some((p) => 'documentId' in p && p.documentId === id)
        ? old.filter((p) => !('documentId' in p && p.documentId === id))
        : old.length >= left
          ? old
          : [...old, { documentId: id }],
    );
  };

  const addFiles = (files: readonly File[]) => {
    if (uploadsOff) return;
    const next = [...picks];
    let message = '';
    let pendingBytes = newFiles.reduce((sum, p) => sum + p.file.size, 0);
    for (const file of files) {
      const problem = fileProblem(file);
      if (problem) {
        message = problem === 'type' ? t('documents.rules.type') : t('documents.rules.size');
        continue;
      }
      if (next.length >= left) {
        message = practice
          ? t('documents.rules.countPractice', { left })
          : t('documents.rules.count', { left });
        break;
      }
      if (storage && storage.usedBytes + pendingBytes + file.size > storage.limitBytes) {
        message =
          storageLines()[0] ??
          (name ? t('documents.storage.fullNamed', { name }) : t('documents.storage.full'));
        continue;
      }
      pendingBytes += file.size;
      next.push({ key: newKey(file), file });
    }
    setPicks(next);
    setError(message);
  };

  const doShare = async () => {
    if (picks.length === 0 || !canShare || left === 0 || sharing) return;
    setSharing(true);
    setError('');
    const items: ShareItem[] = picks.map((p) =>
      'documentId' in p ? { documentId: p.documentId } : { file: p.file },
    );
    try {
      const result = await share(items, note.trim());
      if (result.shared.length > 0) onShared(result);
      if (result.ok) {
        onClose();
        return;
      }
      if (result.shared.length > 0) {
        setPicks([]);
        setNote('');
        setRound((n) => n + 1);
      }
      setError(result.error || t('documents.shareFailed'));
    } catch {
      setError(t('documents.shareFailed'));
    } finally {
      setSharing(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => modalKeyDown(e, panel.current, onClose);

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    if (!uploadsOff && !sharing) addFiles(Array.from(e.dataTransfer.files));
  };

  const dateText = useCallback(
    (iso: string) =>
      new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', timeZone: 'Africa/Lagos' }).format(
        new Date(iso),
      ),
    [locale],
  );
  const metaOf = (doc: LibraryDocument): string => {
    if (sharedIds.includes(doc.id)) return t('documents.sharedHere');
    const parts = [kindLabel(docKind(doc.mime, doc.name)), sizeText(doc.size)];
    const use = doc.uses[0];
    if (use) {
      parts.push(
        use.kind === 'interview' && use.org
          ? t('documents.use.interview', { org: use.org, title: use.title, date: dateText(use.at) })
          : t('documents.use.practice', { title: use.title, date: dateText(use.at) }),
      );
    }
    if (doc.useCount > 1) parts.push(t('documents.more', { count: doc.useCount - 1 }));
    return parts.join(' · ');
  };

  const requested = practice ? (session.documents ?? []) : [];
  const remaining = Math.max(0, left - picks.length);

  return (
    <div className="vl-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={panel}
        className="vl-dialog vl-docs"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={onKeyDown}
      >
        <div className="vl-docs-head">
          <h2 id={titleId}>{t('documents.title')}</h2>
          <span className="vl-docs-clock">{clock}</span>
          <button
            ref={closeButton}
            type="button"
            className="vl-btn vl-btn-ghost vl-btn-sm"
            aria-label={t('documents.close')}
            onClick={onClose}
          >
            ×
          </button>
        </div>
        <p className="vl-docs-lead">{name ? t('documents.leadNamed', { name }) : t('documents.lead')}</p>
        <p className="vl-docs-who">
          {practice ? (
            <>
              <LockIcon size="1em" className="vl-docs-lock" />
              {t('documents.practicePrivate')}
            </>
          ) : (
            t('documents.orgReceives', { org: session.company.name })
          )}
        </p>

        {requested.length > 0 && (
          <section>
            <h3>{t('documents.askedFor')}</h3>
            <div className="vl-docs-chips">
              {requested.map((label) => {
                const matches = matchingDocuments(label, documents);
                if (matches.length === 0)
                  return (
                    <span key={label} className="vl-docs-chip">
                      {label}
                    </span>
                  );
                return (
                  <button
                    key={label}
                    type="button"
                    className="vl-docs-chip vl-docs-chip-button"
                    aria-label={t('documents.find', { doc: label })}
                    aria-pressed={filter?.label === label}
                    onClick={() => {
                      if (matches.length === 1) {
                        const only = matches[0]!;
                        if (!pickedIds.has(only.id) && !sharedIds.includes(only.id)) togglePick(only.id);
                        setFilter(null);
                        setQuery('');
                      } else {
                        setFilter((f) =>
                          f?.label === label ? null : { label, ids: matches.map((m) => m.id) },
                        );
                      }
                    }}
                  >
                    {label}
                  </button>
                );
              })}
            </div>
          </section>
        )}

        <section>
          <h3>{t('documents.yours')}</h3>
          {account.status === 'loading' ? (
            <Spinner />
          ) : !signedIn ? (
            <p>{t('documents.signIn')}</p>
          ) : loadFailed ? (
            <p role="alert">
              {t('documents.loadFailed')}{' '}
              <Button size="sm" onClick={() => setRound((n) => n + 1)}>
                {t('documents.tryAgain')}
              </Button>
            </p>
          ) : !library ? (
            <Spinner />
          ) : (
            <>
              {storage && (
                <div className="vl-docs-storage">
                  <span>
                    {t('documents.storage.used', {
                      used: sizeText(storage.usedBytes),
                      limit: sizeText(storage.limitBytes),
                    })}
                  </span>
                  <span className="vl-docs-bar" aria-hidden="true">
                    <span
                      style={{
                        width: `${Math.min(100, (storage.usedBytes / Math.max(1, storage.limitBytes)) * 100)}%`,
                      }}
                    />
                  </span>
                  {storageLines().map((line) => (
                    <p key={line}>{line}</p>
                  ))}
                </div>
              )}
              {documents.length === 0 ? (
                <p>{t('documents.empty')}</p>
              ) : (
                <>
                  {documents.length >= SEARCH_FROM && (
                    <div className="vl-docs-search">
                      <input
                        type="search"
                        aria-label={t('documents.search')}
                        placeholder={t('documents.search')}
                        value={filter ? '' : query}
                        onChange={(e) => {
                          setFilter(null);
                          setQuery(e.target.value);
                        }}
                      />
                      {(filter || query) && (
                        <Button size="sm" variant="ghost" onClick={() => (setFilter(null), setQuery(''))}>
                          {t('documents.clearSearch')}
                        </Button>
                      )}
                    </div>
                  )}
                  {shown.length === 0 ? (
                    <p>{t('documents.noMatch', { query: filter?.label ?? query })}</p>
                  ) : (
                    <ul className="vl-docs-list">
                      {shown.map((doc) => {
                        const picked = pickedIds.has(doc.id);
                        const sharedHere = sharedIds.includes(doc.id);
                        const kind = docKind(doc.mime, doc.name);
                        return (
                          <li key={doc.id}>
                            <button
                              type="button"
                              className="vl-docs-doc"
                              aria-pressed={picked}
                              disabled={sharing || sharedHere || (!picked && full)}
                              onClick={() => togglePick(doc.id)}
                            >
                              <span className="vl-docs-tick" aria-hidden="true">
                                {picked ? '✓' : ''}
                              </span>
                              <span className="vl-docs-tag">{KIND_TAG[kind]}</span>
                              <span className="vl-docs-name">{doc.name}</span>
                              <span className="vl-docs-meta">{metaOf(doc)}</span>
                            </button>
                          </li>
                        );
                      })}
                    </ul>
                  )}
                </>
              )}
            </>
          )}
        </section>

        <section>
          <h3>{t('documents.uploadNew')}</h3>
          <div
            className={dragging ? 'vl-docs-drop vl-docs-drop-over' : 'vl-docs-drop'}
            onDragOver={(e) => {
              if (uploadsOff) return;
              e.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={onDrop}
          >
            <p>{t('documents.drop')}</p>
            <p>{t('documents.or')}</p>
            <Button
              size="sm"
              disabled={uploadsOff || full || sharing}
              onClick={() => fileInput.current?.click()}
            >
              {t('documents.choose')}
            </Button>
            <input
              ref={fileInput}
              type="file"
              hidden
              multiple
              accept={ACCEPT}
              onChange={(e) => {
                addFiles(Array.from(e.target.files ?? []));
                e.target.value = '';
              }}
            />
            <p className="vl-docs-hint">{t('documents.rulesHint')}</p>
          </div>
          {newFiles.length > 0 && (
            <ul className="vl-docs-list">
              {newFiles.map((p) => {
                const kind = docKind(p.file.type, p.file.name);
                return (
                  <li key={p.key} className="vl-docs-new">
                    <span className="vl-docs-tag">{KIND_TAG[kind]}</span>
                    <span className="vl-docs-name">{p.file.name}</span>
                    <span className="vl-docs-meta">
                      {[t('documents.new'), kindLabel(kind), sizeText(p.file.size)].join(' · ')}
                    </span>
                    <Button
                      size="sm"
                      variant="ghost"
                      aria-label={t('documents.remove', { name: p.file.name })}
                      disabled={sharing}
                      onClick={() => setPicks((old) => old.filter((o) => !('key' in o && o.key === p.key)))}
                    >
                      ×
                    </Button>
                  </li>
                );
              })}
            </ul>
          )}
        </section>

        <label className="vl-docs-note">
          <span>
            {t('documents.note')} <span className="vl-docs-optional">{t('documents.optional')}</span>
          </span>
          <textarea
            rows={3}
            maxLength={MAX_NOTE}
            placeholder={t('documents.notePlaceholder')}
            value={note}
            disabled={sharing}
            onChange={(e) => setNote(e.target.value)}
          />
        </label>

        <div className="vl-docs-foot">
          <span>
            {practice
              ? t('documents.leftPractice', { left: remaining })
              : t('documents.left', { left: remaining })}
          </span>
          {error && (
            <p className="vl-docs-error" role="alert">
              {error}
            </p>
          )}
          <Button
            variant="primary"
            disabled={picks.length === 0 || !canShare || left === 0}
            loading={sharing}
            onClick={() => void doShare()}
          >
            {sharing ? t('documents.sharing') : t('documents.share', { count: picks.length })}
          </Button>
        </div>
      </div>
    </div>
  );
}
