import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useT } from '../../../i18n/LocaleProvider';

export interface ChooserOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export interface ChooserProps {
  options: readonly ChooserOption[];
  value: string;
  onChange: (value: string) => void;
  /** Accessible name when no label element points at the chooser. */
  'aria-label'?: string;
  'aria-describedby'?: string;
  'aria-invalid'?: true;
  id?: string;
  placeholder?: string;
  disabled?: boolean;
  /** Called 900 ms after typing in the search box stops (e.g. to load more options). */
  onSearch?: (query: string) => void;
  className?: string;
}

export const TYPEAHEAD_RESET_MS = 700;
export const SEARCH_DELAY_MS = 900;
const SEARCH_ABOVE = 5;
const POPUP_MAX_HEIGHT = 280;

/** A drop-down list with full keyboard use, type-ahead and, for long lists, a search box. */
export function Chooser(props: ChooserProps) {
  const { options, value, onChange, placeholder, disabled, onSearch, className } = props;
  const t = useT();
  const autoId = useId();
  const id = props.id ?? autoId;
  const listId = `${id}-list`;
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const [query, setQuery] = useState('');
  const [upward, setUpward] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const typed = useRef({ text: '', at: 0 });
  const searchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const searchable = options.length > SEARCH_ABOVE;
  const shown = useMemo(() => {
    const q = query.trim().toLowerCase();
    return q ? options.filter((o) => o.label.toLowerCase().includes(q)) : options;
  }, [options, query]);
  const selected = options.find((o) => o.value === value);

  const enabledIndex = (from: number, step: 1 | -1, wrap = false): number => {
    const n = shown.length;
    for (let k = 0, i = from; k < n; k++, i += step) {
      if (wrap) i = (i + n) % n;
      if (i < 0 || i >= n) return -1;
      if (!shown[i]?.disabled) return i;
    }
    return -1;
  };

  const openList = () => {
    if (disabled) return;
    setQuery('');
    const i = options.findIndex((o) => o.value === value);
    setActive(i >= 0 ? i : enabledIndexIn(options, 0));
    const r = trigger.current?.getBoundingClientRect();
    setUpward(
      !!r && window.innerHeight - r.bottom < POPUP_MAX_HEIGHT + 8 && r.top > window.innerHeight - r.bottom,
    );
    setOpen(true);
  };

  const close = (refocus: boolean) => {
    setOpen(false);
    setQuery('');
    if (refocus) trigger.current?.focus();
  };

  const choose = (index: number) => {
    const option = shown[index];
    if (!option || option.disabled) return;
    onChange(option.value);
    close(true);
  };

  useLayoutEffect(() => {
    if (open && searchable) search.current?.focus();
  }, [open, searchable]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) close(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  });

  useEffect(
    () => () => {
      if (searchTimer.current) clearTimeout(searchTimer.current);
    },
    [],
  );

  const typeAhead = (key: string) => {
    const now = Date.now();
    const fresh = now - typed.current.at > TYPEAHEAD_RESET_MS;
    const text = (fresh ? '' : typed.current.text) + key.toLowerCase();
    typed.current = { text, at: now };
    const list = open ? shown : options;
    const current = open ? active : list.findIndex((o) => o.value === value);
    const n = list.length;
    // A first letter moves past the current option; more letters refine from it.
    const from = text.length === 1 ? current + 1 : Math.max(current, 0);
    for (let k = 0; k < n; k++) {
      const i = (((from + k) % n) + n) % n;
      const option = list[i];
      if (option && !option.disabled && option.label.toLowerCase().startsWith(text)) {
        if (!open) openList();
        setActive(i);
        return;
      }
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLElement>, inSearch: boolean) => {
    if (!open) {
      if (['ArrowDown', 'ArrowUp', 'Enter', ' '].includes(e.key)) {
        e.preventDefault();
        openList();
      } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
        typeAhead(e.key);
      }
      return;
    }
    switch (e.key) {
      case 'ArrowDown':
        e.preventDefault();
        setActive((a) => {
          const next = enabledIndex(a + 1, 1);
          return next >= 0 ? next : a;
        });
        return;
      case 'ArrowUp':
        e.preventDefault();
        setActive((a) => {
          const next = enabledIndex(a - 1, -1);
          return next >= 0 ? next : a;
        });
        return;
      case 'Home':
        e.preventDefault();
        setActive(enabledIndex(0, 1));
        return;
      case 'End':
        e.preventDefault();
        setActive(enabledIndex(shown.length - 1, -1));
        return;
      case 'Enter':
        e.preventDefault();
        choose(active);
        return;
      case 'Escape':
        e.preventDefault();
        e.stopPropagation();
        close(true);
        return;
      case 'Tab':
        close(false);
        return;
      case ' ':
        if (inSearch) return; // a space in the search text
        e.preventDefault();
        choose(active);
        return;
      default:
        if (!inSearch && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) typeAhead(e.key);
    }
  };

  const onQuery = (text: string) => {
    setQuery(text);
    setActive(0);
    if (onSearch) {
      if (searchTimer.current) clearTimeout(searchTimer.current);
      searchTimer.current = setTimeout(() => onSearch(text), SEARCH_DELAY_MS);
    }
  };

  const activeId = open && active >= 0 && shown[active] ? `${id}-opt-${active}` : undefined;

  return (
    <div
      ref={root}
      className={['vl-chooser', open && 'vl-chooser-open', className].filter(Boolean).join(' ')}
    >
      <button
        ref={trigger}
        id={id}
        type="button"
        role="combobox"
        className="vl-chooser-trigger"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={searchable ? undefined : activeId}
        aria-label={props['aria-label']}
        aria-describedby={props['aria-describedby']}
        aria-invalid={props['aria-invalid']}
        disabled={disabled}
        onClick={() => (open ? close(true) : openList())}
        onKeyDown={(e) => onKeyDown(e, false)}
      >
        <span className={selected ? 'vl-chooser-value' : 'vl-chooser-placeholder'}>
          {selected?.label ?? placeholder ?? t('ui.choose')}
        </span>
        <span className="vl-chooser-caret" aria-hidden="true" />
      </button>
      {open && (
        <div className={['vl-chooser-pop', upward && 'vl-chooser-up'].filter(Boolean).join(' ')}>
          {searchable && (
            <input
              ref={search}
              className="vl-chooser-search"
              type="search"
              role="searchbox"
              aria-label={t('ui.search')}
              aria-controls={listId}
              aria-activedescendant={activeId}
              placeholder={t('ui.search')}
              value={query}
              onChange={(e) => onQuery(e.target.value)}
              onKeyDown={(e) => onKeyDown(e, true)}
            />
          )}
          <ul id={listId} role="listbox" className="vl-chooser-list" aria-label={props['aria-label']}>
            {shown.map((o, i) => (
              <li
                key={o.value}
                id={`${id}-opt-${i}`}
                role="option"
                aria-selected={o.value === value}
                aria-disabled={o.disabled || undefined}
                className={['vl-chooser-option', i === active && 'vl-chooser-active']
                  .filter(Boolean)
                  .join(' ')}
                onMouseEnter={() => setActive(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => choose(i)}
              >
                {o.label}
              </li>
            ))}
            {shown.length === 0 && <li className="vl-chooser-empty">{t('ui.noMatches')}</li>}
          </ul>
        </div>
      )}
    </div>
  );
}

function enabledIndexIn(options: readonly ChooserOption[], from: number): number {
  for (let i = from; i < options.length; i++) if (!options[i]?.disabled) return i;
  return -1;
}
