// The interview area's full-screen pages. Part of the first page, so every page loads on demand.
import { lazy } from 'react';
import type { RouteContribution } from '../shell/routes';

const RoomPage = lazy(() => import('./room/RoomPage').then((m) => ({ default: m.RoomPage })));
const CompletePage = lazy(() => import('./complete/CompletePage').then((m) => ({ default: m.CompletePage })));

export const routes: RouteContribution = {
  screens: [
    {
      path: '/interview',
      guard: 'session',
      title: (t, flow) => (flow.practice ? t('room.practiceTitle') : t('room.title')),
      page: RoomPage,
    },
    {
      path: '/complete',
      guard: 'session',
      title: (t, flow) => (flow.practice ? t('complete.practiceTitle') : t('complete.title')),
      page: CompletePage,
    },
  ],
};
