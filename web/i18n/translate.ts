// The message function: ICU MessageFormat over a catalogue, with rich-text tags.
import { IntlMessageFormat } from 'intl-messageformat';
import type { ReactNode } from 'react';
import type { Catalogue } from './catalogue';

export type MessageValue = string | number | boolean | Date | null | undefined;
export type RichValue = MessageValue | ReactNode | ((chunks: ReactNode[]) => ReactNode);

export interface Translate {
  (key: string, values?: Record<string, MessageValue>): string;
  rich(key: string, values?: Record<string, RichValue>): ReactNode[];
  has(key: string): boolean;
  readonly locale: string;
}

export function lookup(catalogue: Catalogue, key: string): string | undefined {
  let node: string | Catalogue | undefined = catalogue;
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || node === null) return undefined;
    node = node[part];
  }
  return typeof node === 'string' ? node : undefined;
}

export function createTranslate(locale: string, catalogue: Catalogue): Translate {
  // Parsed messages per key; null marks a message that does not parse.
  const parsed = new Map<string, IntlMessageFormat | null>();

  const compiled = (key: string, message: string): IntlMessageFormat | null => {
    let fmt = parsed.get(key);
    if (fmt === undefined) {
      try {
        fmt = new IntlMessageFormat(message, locale);
      } catch {
        fmt = null;
      }
      parsed.set(key, fmt);
    }
    return fmt;
  };

  const t = ((key: string, values?: Record<string, MessageValue>): string => {
    const message = lookup(catalogue, key);
    if (message === undefined) return key;
    const fmt = compiled(key, message);
    if (!fmt) return message;
    try {
      const out = fmt.format(values as Record<string, string>);
      return Array.isArray(out) ? out.join('') : String(out);
    } catch {
      return message;
    }
  }) as Translate;

  t.rich = (key, values) => {
    const message = lookup(catalogue, key);
    if (message === undefined) return [key];
    const fmt = compiled(key, message);
    if (!fmt) return [message];
    try {
      const out = fmt.format<ReactNode>(values as Record<string, ReactNode>);
      return Array.isArray(out) ? out : [out];
    } catch {
      return [message];
    }
  };
  t.has = (key) => lookup(catalogue, key) !== undefined;
  Object.defineProperty(t, 'locale', { value: locale });
  return t;
}
