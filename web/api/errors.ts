// The error value of every failed service request.
import { getT } from '../i18n/current';

export interface ServiceError {
  status: number;
  code: string;
  message: string;
  details?: unknown;
}

export function isServiceError(value: unknown): value is ServiceError {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as ServiceError).status === 'number' &&
    typeof (value as ServiceError).code === 'string' &&
    typeof (value as ServiceError).message === 'string'
  );
}

export function networkError(): ServiceError {
  return { status: 0, code: 'network', message: getT()('common.cantReach') };
}

/** Any thrown value as a service error (status 0, code `error` when it is not one). */
export function toServiceError(value: unknown): ServiceError {
  if (isServiceError(value)) return value;
  const message = value instanceof Error && value.message ? value.message : getT()('common.somethingWrong');
  return { status: 0, code: 'error', message };
}

interface ErrorEnvelope {
  error?: { code?: unknown; message?: unknown; details?: unknown };
}

/** A service error from a non-2xx response and its parsed body. */
export function errorFromBody(status: number, body: unknown, fallbackMessage?: string): ServiceError {
  const envelope = typeof body === 'object' && body !== null ? (body as ErrorEnvelope).error : undefined;
  const code = typeof envelope?.code === 'string' && envelope.code ? envelope.code : 'error';
  const message =
    typeof envelope?.message === 'string' && envelope.message
      ? envelope.message
      : (fallbackMessage ?? getT()('common.requestFailed', { status }));
  const error: ServiceError = { status, code, message };
  if (envelope && 'details' in envelope) error.details = envelope.details;
  return error;
}

/** The text a sign-in page shows for a failure. */
export function failureText(value: unknown): string {
  if (isServiceError(value) && value.code === 'network') return getT()('common.cantReach');
  if (isServiceError(value) && value.message) return value.message;
  if (value instanceof Error && value.message) return value.message;
  return getT()('common.somethingWrong');
}
