// The route table as data. Each feature area (interview, workspace, candidate) contributes
// its pages from its own `routes.ts`, which the shell collects; the shell decides the order,
// the guards and the layouts.
import type { ComponentType } from 'react';
import type { Translate } from '../i18n/translate';
import type { FlowRecord } from './flow';

export type Params = Record<string, string>;

/** A flow page's data requirement: the flow must hold an interview, or a session. */
export type FlowGuard = 'interview' | 'session';

/** A full-screen page of the shell level (join flow, device check, room, state pages). */
export interface ScreenRoute {
  /** Segments starting with ":" match one segment: "/state/:kind". */
  path: string;
  guard?: FlowGuard;
  /** The window title. */
  title: (t: Translate, flow: FlowRecord) => string;
  page: ComponentType<{ params: Params }>;
}

/** A page inside the workspace or the candidate portal. */
export interface AreaRoute {
  path: string;
  /** The page title; the document title becomes "{title} · Velmora". */
  title: (t: Translate, params: Params) => string;
  page: ComponentType<{ params: Params }>;
}

export interface RouteContribution {
  screens?: readonly ScreenRoute[];
  workspace?: readonly AreaRoute[];
  candidate?: readonly AreaRoute[];
}

export interface RouteTable {
  screens: readonly ScreenRoute[];
  workspace: readonly AreaRoute[];
  candidate: readonly AreaRoute[];
}

export function buildRouteTable(contributions: readonly RouteContribution[]): RouteTable {
  return {
    screens: contributions.flatMap((c) => c.screens ?? []),
    workspace: contributions.flatMap((c) => c.workspace ?? []),
    candidate: contributions.flatMap((c) => c.candidate ?? []),
  };
}

/** The path without fragment, query and trailing slashes ("/" stays "/"). */
export function normalisePath(path: string): string {
  const bare = path.replace(/[?#].*$/, '').replace(/\/+$/, '');
  return bare === '' ? '/' : bare;
}

/** Parameters when the pattern matches the whole path, else null. */
export function matchPath(pattern: string, path: string): Params | null {
  const want = normalisePath(pattern).split('/');
  const have = normalisePath(path).split('/');
  if (want.length !== have.length) return null;
  const params: Params = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i] ?? '';
    const h = have[i] ?? '';
    if (w.startsWith(':')) {
      if (!h) return null;
      try {
        params[w.slice(1)] = decodeURIComponent(h);
      } catch {
        return null;
      }
    } else if (w !== h) return null;
  }
  return params;
}

export function findRoute<R extends { path: string }>(
  routes: readonly R[],
  path: string,
): { route: R; params: Params } | null {
  for (const route of routes) {
    const params = matchPath(route.path, path);
    if (params) return { route, params };
  }
  return null;
}

// The feature areas' tables, found at build time; an area without a file adds nothing.
const contributed = import.meta.glob<RouteContribution | undefined>(
  ['../interview/routes.ts', '../workspace/routes.ts', '../candidate/routes.ts'],
  { eager: true, import: 'routes' },
);

// A file that does not export `routes` (yet) adds nothing rather than breaking the start.
export const routeTable: RouteTable = buildRouteTable(
  Object.values(contributed).filter((c): c is RouteContribution => typeof c === 'object' && c !== null),
);
