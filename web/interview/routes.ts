// The interview area's full-screen pages. Part of the first page, so every page loads on demand.
import { lazy } from 'react';
import type { RouteContribution } from '../shell/routes';

const RoomPage = lazy(() => import('./room/RoomPage').then((m) => ({ default: m.RoomPage })));

export const routes: RouteContribution = {
  screens: [
    {
      path: '/interview',
      guard: 'session',
      title: (t, flow) => (flow.practice ? t('room.practiceTitle') : t('room.title')),
      page: RoomPage,
    },
  ],
};
