import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HashRouter, Route, Routes } from 'react-router';
import { ToastContainer } from 'react-toastify';
import { createPortalQueryClient } from '../core/queryClient';
import { registrationRequest } from './api';
import { initialRegistrationForm, Register, registerTexts } from './Register';

describe('registrationRequest', () => {
  const account = { name: 'ليلى', email: 'l@example.test', phone: ' 0933 ', password: 'secret1' };

  it('sends a doctor with numbers, the default experience and fee included', () => {
    const request = registrationRequest({ ...initialRegistrationForm, ...account, specialtyId: '12' });
    expect(request).toEqual({
      path: '/api/auth/register/doctor',
      body: { ...account, specialtyId: 12, experience: 0, consultationFee: 0 },
    });
  });

  it('sends a secretary with the requested doctor as text and none of the doctor fields', () => {
    const request = registrationRequest({
      ...initialRegistrationForm,
      ...account,
      accountType: 'SECRETARY',
      specialtyId: '12',
      experience: '9',
      requestedDoctorId: '501',
    });
    expect(request).toEqual({ path: '/api/auth/register/secretary', body: { ...account, requestedDoctorId: '501' } });
  });
});

describe('registration screen', () => {
  let posted: { path: string; body: unknown }[];

  function stubService(registration: Response) {
    posted = [];
    const pages: Record<string, unknown[]> = {
      '/api/specialties?page=1&limit=100': [{ id: 3, name: 'قلبية' }],
      '/api/specialties?page=2&limit=100': [{ id: 4, name: 'أطفال' }],
      '/api/doctors?page=1&limit=100': [{ id: 77, name: 'د. سامر', specialty: 'قلبية' }],
    };
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
        const path = String(input);
        if (init?.method === 'POST') {
          posted.push({ path, body: JSON.parse(String(init.body)) });
          return registration;
        }
        const hasNextPage = path === '/api/specialties?page=1&limit=100';
        return new Response(JSON.stringify({ data: pages[path] ?? [], pagination: { hasNextPage, nextPage: 2 } }));
      }),
    );
  }

  function renderScreen() {
    window.history.replaceState(null, '', '/#/register');
    return render(
      <QueryClientProvider client={createPortalQueryClient()}>
        <ToastContainer />
        <HashRouter>
          <Routes>
            <Route path="/register" element={<Register />} />
            <Route path="/login" element={<p>login screen</p>} />
          </Routes>
        </HashRouter>
      </QueryClientProvider>,
    );
  }

  const field = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement | HTMLSelectElement;

  beforeEach(() => stubService(new Response('{}', { status: 201 })));
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it('loads every page of specialties and preselects the first', async () => {
    renderScreen();
    await waitFor(() => expect(screen.getByRole('option', { name: 'أطفال' })).toBeTruthy());
    const options = [...(field('specialtyId') as HTMLSelectElement).options].map((option) => option.text);
    expect(options).toEqual([registerTexts.chooseSpecialty, 'قلبية', 'أطفال']);
    expect(field('specialtyId').value).toBe('3');
  });

  it('keeps the doctor fields across a switch to secretary and back, and sends only the chosen type', async () => {
    renderScreen();
    await waitFor(() => expect(field('specialtyId').value).toBe('3'));
    fireEvent.change(field('experience'), { target: { value: '7' } });
    fireEvent.change(field('accountType'), { target: { value: 'SECRETARY' } });
    await waitFor(() => expect(field('requestedDoctorId').value).toBe('77'));
    expect(screen.getByRole('option', { name: 'د. سامر - قلبية' })).toBeTruthy();
    fireEvent.change(field('accountType'), { target: { value: 'DOCTOR' } });
    expect(field('experience').value).toBe('7');

    fireEvent.change(field('accountType'), { target: { value: 'SECRETARY' } });
    fireEvent.submit(document.querySelector('form')!);
    await waitFor(() => expect(posted).toHaveLength(1));
    expect(posted[0]).toEqual({
      path: '/api/auth/register/secretary',
      body: { name: '', email: '', phone: '', password: '', requestedDoctorId: '77' },
    });
  });

  it.each([
    ['a JSON body', '{}'],
    ['a body that is not JSON', 'Created'],
    ['an empty body', ''],
  ])('lands on the sign-in screen with the success toast after a 2xx answer with %s', async (_, body) => {
    stubService(new Response(body, { status: 201 }));
    renderScreen();
    await waitFor(() => expect(field('specialtyId').value).toBe('3'));
    fireEvent.submit(document.querySelector('form')!);
    await screen.findByText('login screen');
    await screen.findByText(registerTexts.registered);
    expect(posted[0].body).toMatchObject({ specialtyId: 3, experience: 0, consultationFee: 0 });
  });

  it('shows the wording of a refusal and keeps what was typed', async () => {
    stubService(new Response(JSON.stringify({ error: 'This profile value is already in use' }), { status: 409 }));
    renderScreen();
    fireEvent.change(field('name'), { target: { value: 'ليلى' } });
    fireEvent.submit(document.querySelector('form')!);
    await screen.findByText('هذه البيانات مستخدمة في حساب آخر.');
    expect(field('name').value).toBe('ليلى');
    expect(screen.getByRole('button', { name: registerTexts.submit })).toBeTruthy();
  });
});
