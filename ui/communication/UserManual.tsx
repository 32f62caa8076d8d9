// The user manual: a fixed page on what the platform offers, how it keeps data private, and its
// main features.
import { CalendarCheck, Clock, MessageCircle, ShieldCheck, TrendingUp, WifiOff, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

const texts = {
  title: 'دليل استخدام منصة Kelvora',
  subtitle: 'دليلك الشامل لإدارة العيادة والمواعيد بكفاءة وأمان',
  benefitsHeading: 'لماذا Kelvora؟ (فوائد الاستخدام)',
  privacyHeading: 'الأمان والخصوصية (بياناتك في أمان)',
  privacyIntro: 'ندرك تماماً أهمية سرية معلومات المرضى وبيانات العيادة. لذلك تم تصميم المنصة لضمان أقصى درجات الأمان:',
};

const benefits: ReadonlyArray<readonly [string, string]> = [
  ['تنظيم الوقت:', ' يقلل التطبيق من الازدحام في غرفة الانتظار والاتصالات الهاتفية المتكررة عبر أتمتة حجز المواعيد.'],
  ['تقليل التغيب:', ' يتم تذكير المرضى بمواعيدهم تلقائياً، مما يقلل من نسبة التغيب عن المواعيد (No-shows).'],
  ['إدارة مركزية:', ' منصة واحدة تجمع بين إدارة المواعيد، التواصل مع المرضى، ومراقبة أداء العيادة.'],
  ['الوصول للمرضى:', ' يساعد في وصول شريحة أكبر من المرضى لعيادتك عبر ظهور اسمك في محرك بحث التطبيق المتاح للجميع.'],
];

const privacy: ReadonlyArray<readonly [string, string]> = [
  ['البيانات ملكك وحدك:', ' لا يمكن لأي طبيب أو جهة أخرى الاطلاع على قائمة مرضاك أو مواعيدهم.'],
  [
    'تصدير البيانات:',
    ' يمكنك في أي وقت تصدير كافة بيانات العيادة (Export to Excel) والاحتفاظ بنسخة محلية على جهازك، لتتأكد أنك لست مقيداً بنا.',
  ],
  ['تشفير عالي:', ' جميع البيانات المتبادلة بين التطبيق والخوادم مشفرة بالكامل.'],
  [
    'لا نطلب المستحيل:',
    ' نحن لا نطلب منك إدخال السجل الطبي الكامل أو الوصفات، بل نكتفي ببيانات الحجز الأساسية للحفاظ على خصوصية المريض.',
  ],
];

interface FeatureCard {
  icon: LucideIcon;
  heading: string;
  body: ReactNode;
}

const features: FeatureCard[] = [
  {
    icon: CalendarCheck,
    heading: ' إدارة المواعيد',
    body: (
      <>
        {'يمكنك من خلال قسم '}
        <strong>المواعيد</strong>
        {' مراجعة كافة الحجوزات القادمة، الموافقة أو الرفض، تسجيل حضور المريض، وإلغاء أو إنجاز الموعد عند الحاجة. لا يوجد دفع إلكتروني داخل المنصة؛ أي رسوم تُدفع مباشرة في العيادة.'}
      </>
    ),
  },
  {
    icon: Clock,
    heading: ' أوقات الدوام',
    body: (
      <>
        {'من قسم '}
        <strong>الجدول الأسبوعي</strong>
        {' يمكنك تحديد أيام وساعات العمل، مع تحديد مدة المعاينة التقديرية. هذه الأوقات ستظهر للمرضى في التطبيق للحجز من خلالها. حسابات السكرتارية تعمل بعد الارتباط بالطبيب والموافقة على الصلاحيات.'}
      </>
    ),
  },
  {
    icon: MessageCircle,
    heading: ' التواصل والدردشة',
    body: (
      <>
        {'يمكنك التواصل مع المرضى المسجلين من قسم '}
        <strong>الدردشة</strong>
        {' لإرسال التعليمات. استخدم زر "مساعدة سريعة" للإجابات الجاهزة، وزر واتساب للتواصل العملي السريع عندما يكون رقم المريض متاحاً.'}
      </>
    ),
  },
  {
    icon: WifiOff,
    heading: ' وضع عدم الاتصال',
    body: 'انقطع الإنترنت؟ لا مشكلة! يمكنك الاستمرار بقراءة المواعيد والموافقة عليها. سيتم حفظ التغييرات محلياً وإرسالها تلقائياً بمجرد عودة الاتصال.',
  },
];

interface ManualSectionProps {
  icon: LucideIcon;
  heading: string;
  intro?: string;
  /** Each item a bold label followed by its text. */
  items: ReadonlyArray<readonly [string, string]>;
  /** Drawn on the success colours. */
  privacy?: boolean;
}

function ManualSection({ icon: Icon, heading, intro, items, privacy = false }: ManualSectionProps) {
  return (
    <section className={`glass-panel user-manual-section${privacy ? ' is-privacy' : ''}`}>
      <h3>
        <Icon size={22} />
        {heading}
      </h3>
      {intro && <p>{intro}</p>}
      <ul>
        {items.map(([label, text]) => (
          <li key={label}>
            <strong>{label}</strong>
            {text}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function UserManual() {
  return (
    <div className="user-manual-container">
      <header className="user-manual-title">
        <h2>{texts.title}</h2>
        <p className="muted">{texts.subtitle}</p>
      </header>

      <ManualSection icon={TrendingUp} heading={texts.benefitsHeading} items={benefits} />
      <ManualSection icon={ShieldCheck} heading={texts.privacyHeading} intro={texts.privacyIntro} items={privacy} privacy />

      <div className="user-manual-cards">
        {features.map(({ icon: Icon, heading, body }) => (
          <section key={heading} className="glass-panel user-manual-card">
            <h4>
              <Icon size={20} />
              {heading}
            </h4>
            <p>{body}</p>
          </section>
        ))}
      </div>
    </div>
  );
}
