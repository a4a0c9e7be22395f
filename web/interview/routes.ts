// The interview area's full-screen pages. Part of the first page, so every page loads on demand.
import { lazy } from 'react';
import type { RouteContribution } from '../shell/routes';

const JoinPage = lazy(() => import('./join/JoinPage').then((m) => ({ default: m.JoinPage })));
const DetailsPage = lazy(() => import('./join/DetailsPage').then((m) => ({ default: m.DetailsPage })));
const DeviceCheckPage = lazy(() =>
  import('./device-check/DeviceCheckPage').then((m) => ({ default: m.DeviceCheckPage })),
);
const InterviewStatePage = lazy(() =>
  import('./state/InterviewStatePage').then((m) => ({ default: m.InterviewStatePage })),
);

const RoomPage = lazy(() => import('./room/RoomPage').then((m) => ({ default: m.RoomPage })));
const CompletePage = lazy(() => import('./complete/CompletePage').then((m) => ({ default: m.CompletePage })));

export const routes: RouteContribution = {
  screens: [
    { path: '/join', title: (t) => t('join.windowTitle'), page: JoinPage },
    { path: '/join/details', guard: 'interview', title: (t) => t('join.windowTitle'), page: DetailsPage },
    {
      path: '/join/check',
      guard: 'session',
      title: (t) => t('deviceCheck.windowTitle'),
      page: DeviceCheckPage,
    },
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
    { path: '/state/:kind', title: (t) => t('frame.windowTitle'), page: InterviewStatePage },
  ],
};
