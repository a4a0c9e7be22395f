// The live transcript beside the stage, with the box for typed answers.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Button } from '../../frame/shared/ui/Button';
import { useT } from '../../i18n/LocaleProvider';
import type { TranscriptLine } from './types';
import { elapsedText } from './screenState';

export const STICK_PX = 40;
export const MAX_TYPED = 2000;
export const FILES_PER_ROOM = 5;

export interface TranscriptPanelProps {
  lines: readonly TranscriptLine[];
  personaName: string;
  canType: boolean;
  /** Files may be shared in this interview. */
  attachments: boolean;
  filesLeft: number;
  onSend: (text: string) => boolean;
  onAttach: () => void;
  onClose: () => void;
}

export function TranscriptPanel(props: TranscriptPanelProps) {
  const { lines, personaName, canType, attachments, filesLeft, onSend, onAttach, onClose } = props;
  const t = useT();
  const [text, setText] = useState('');
  const list = useRef<HTMLOListElement>(null);
  const nearBottom = useRef(true);

  // Follow the newest line only while the reader has not scrolled up to read.
  useLayoutEffect(() => {
    const el = list.current;
    if (el && nearBottom.current) el.scrollTop = el.scrollHeight;
  }, [lines]);

  const send = () => {
    const trimmed = text.trim();
    if (!trimmed || !canType) return;
    if (onSend(trimmed)) setText('');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    }
  };

  return (
    <aside className="vl-room-transcript" aria-labelledby="vl-room-transcript-title">
      <div className="vl-room-transcript-head">
        <h2 id="vl-room-transcript-title">{t('room.transcript.title')}</h2>
        <Button variant="ghost" size="sm" aria-label={t('room.transcript.close')} onClick={onClose}>
          ×
        </Button>
      </div>
      {lines.length === 0 ? (
        <p className="vl-room-transcript-empty">{t('room.transcript.empty')}</p>
      ) : (
        <ol
          ref={list}
          className="vl-room-lines"
          onScroll={(e) => {
            const el = e.currentTarget;
            nearBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
          }}
        >
          {lines.map((line) => (
            <li key={line.id} className={`vl-room-line vl-room-line-${line.who}`}>
              <div className="vl-room-line-meta">
                <span className="vl-room-line-who">
                  {line.who === 'you' ? t('room.transcript.you') : personaName}
                </span>
                <span className="vl-room-line-time">{elapsedText(line.t)}</span>
                {line.typed && <span className="vl-room-tag">{t('room.transcript.typed')}</span>}
                {line.interrupted && <span className="vl-room-tag">{t('room.transcript.interrupted')}</span>}
              </div>
              {line.file ? (
                <div className="vl-room-file-chip">
                  {line.file.name}
                  <span className="vl-sr"> {t('room.transcript.shared')}</span>
                </div>
              ) : (
                <p className="vl-room-line-text">
                  {line.pending ? t('room.transcript.transcribing') : line.text}
                </p>
              )}
            </li>
          ))}
        </ol>
      )}
      {/* The box has the panel's whole width to itself, so its placeholder is never cut. */}
      <div className="vl-room-compose">
        <textarea
          rows={1}
          aria-label={t('room.transcript.typeLabel')}
          placeholder={t('room.transcript.typePlaceholder')}
          maxLength={MAX_TYPED}
          disabled={!canType}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="vl-room-compose-row">
          {attachments && (
            <Button
              variant="ghost"
              size="sm"
              aria-label={t('room.transcript.attach')}
              title={t('room.transcript.attach')}
              disabled={!canType || filesLeft <= 0}
              onClick={onAttach}
            >
              +
            </Button>
          )}
          <Button
            className="vl-room-send"
            variant="primary"
            size="sm"
            disabled={!canType || !text.trim()}
            onClick={send}
          >
            {t('room.transcript.send')}
          </Button>
        </div>
        <p className="vl-room-compose-hint">
          {attachments
            ? t('room.transcript.hintFiles', { left: filesLeft, total: FILES_PER_ROOM })
            : t('room.transcript.hint')}
        </p>
      </div>
    </aside>
  );
}
