import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

/** What a practice run carries through the flow. */
export interface FlowPractice {
  roleId: string;
  roleTitle: string;
  company: string;
  self?: boolean;
}

export interface FlowDetails {
  name: string;
  email: string;
  phone: string;
}

/**
 * The interview flow record: carries a candidate from a code to the finished interview.
 * `interview`, `session` and `result` are the join flow's, room's and completion's own
 * records; the shell only checks that they are there.
 */
export interface FlowRecord {
  home: string;
  code?: string;
  inviteToken?: string;
  interview?: unknown;
  session?: unknown;
  practice?: FlowPractice;
  details?: FlowDetails;
  result?: unknown;
}

export interface FlowValue {
  flow: FlowRecord;
  /** Replaces the record through a function of the old one. */
  setFlow: (update: (old: FlowRecord) => FlowRecord) => void;
  /** Clears everything but `home`, which takes the value given or keeps the old one. */
  reset: (home?: string) => void;
}

const FlowContext = createContext<FlowValue | null>(null);

export function resetFlow(old: FlowRecord, home?: string): FlowRecord {
  return { home: home ?? old.home };
}

export function FlowProvider({ children, initial }: { children: ReactNode; initial?: FlowRecord }) {
  const [flow, setState] = useState<FlowRecord>(() => initial ?? { home: '/' });
  const setFlow = useCallback((update: (old: FlowRecord) => FlowRecord) => setState(update), []);
  const reset = useCallback((home?: string) => setState((old) => resetFlow(old, home)), []);
  const value = useMemo(() => ({ flow, setFlow, reset }), [flow, setFlow, reset]);
  return <FlowContext.Provider value={value}>{children}</FlowContext.Provider>;
}

export function useFlow(): FlowValue {
  const value = useContext(FlowContext);
  if (!value) throw new Error('useFlow outside FlowProvider');
  return value;
}
